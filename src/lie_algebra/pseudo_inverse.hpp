// The pseudo-inverse of an expansion matrix from one zgelsd (the identity as right-hand
// sides), so that every least-squares solve against it shares one rank decision.
#pragma once

#include <cstddef>
#include <vector>

#include "linalg/complex.hpp"
#include "linalg/matrix.hpp"

namespace zolva::detail {

/// M⁺ (n x m) column-major with leading dimension `ld`, and the singular values it kept.
struct PseudoInverse {
    std::vector<Complex> values;
    std::size_t ld = 0;
    std::size_t rank = 0;
    double sigma_min = 0.0;  ///< 0 when none is kept
    double sigma_max = 0.0;
    /// An orthonormal basis of the complement of the column space (m x (m − rank),
    /// column-major), where it was formed along; empty otherwise.
    std::vector<Complex> complement;
};

/// M⁺ of the expansion matrix of `basis` (see expansion_matrix).
PseudoInverse pseudo_inverse(const MatrixBasis& basis);

/// Whether residuals of expansions in m x n M (rank n) are cheaper through the complement
/// of its column space than as t − M·x.
inline bool residuals_by_complement(std::size_t m, std::size_t n) { return m - n < n; }

}  // namespace zolva::detail
