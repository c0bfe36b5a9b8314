// Expansion of a matrix in a basis by complex least squares (LAPACK zgelsd).
#pragma once

#include <vector>

#include "linalg/complex.hpp"
#include "linalg/matrix.hpp"

namespace zolva {

/// m x n matrix whose column k is basis matrix k flattened row-major (m = d·d, d the
/// row count of the first matrix); built once and shared by every expansion of a call.
ComplexMatrix expansion_matrix(const MatrixBasis& basis);

/// Minimum-norm least-squares coefficients x of M·x ≈ vec(target), singular values up to
/// machine precision times the largest counting as zero. M = expansion_matrix(basis); a
/// NaN or infinite entry of it fails naming the basis matrix and entry that hold it.
std::vector<Complex> expand_in_basis(const MatrixBasis& basis, const ComplexMatrix& expansion,
                                     const ComplexMatrix& target);

/// Both parts within 1e-8 inclusive, each on its own; a NaN part is not negligible.
inline bool is_negligible(Complex c) noexcept {
    constexpr double bound = 1e-8;
    return (c.real() >= -bound && c.real() <= bound) && (c.imag() >= -bound && c.imag() <= bound);
}

}  // namespace zolva
