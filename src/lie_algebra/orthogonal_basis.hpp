// Sparse form of a basis whose matrices are mutually orthogonal under the entrywise inner
// product: the minimum-norm expansion is then a scaled inner product per generator.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lie_algebra/complex.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/matrix.hpp"
#include "lie_algebra/monomial_basis.hpp"

namespace zolva::detail {

struct SparseEntry {
    std::uint32_t index;  ///< column (in a row) or generator (at a position)
    Complex value;
};

/// Non-zero entries of one d x d matrix, row by row (compressed rows).
struct SparseMatrix {
    std::vector<std::uint32_t> row_start;  ///< d + 1 offsets into entries
    std::vector<SparseEntry> entries;      ///< column and value
    std::vector<std::uint32_t> rows;       ///< the rows that hold an entry
};

/// Which rows (or columns) of a matrix hold a non-zero, as bits.
using SupportBits = std::vector<std::uint64_t>;

struct SparseOrthogonalBasis {
    std::size_t d = 0;
    std::vector<SparseMatrix> matrices;
    /// Rows and columns holding non-zeros, per generator: B_i·B_j is structurally zero when
    /// the columns of B_i and the rows of B_j have none in common.
    std::vector<SupportBits> row_support;
    std::vector<SupportBits> column_support;
    /// The monomial form, where the basis has one (clock-and-shift, Pauli words).
    std::optional<MonomialBasis> monomial;
    /// For each position p = r·d + c, the generators k non-zero there with the weight
    /// conj(B_k[p]) / |B_k|^2, so that x_k = sum over p of weight·T[p].
    std::vector<std::vector<SparseEntry>> weights_at;
    /// How far these inner products may lie from the per-pair reference.
    PairErrorBound error_bound;
    /// Condition number of the expansion matrix: the column norms' ratio, widened by the
    /// deviation from orthogonality.
    double condition = 1.0;
    double sigma_min = 0.0;  ///< a lower bound on its smallest singular value
    double gram_deviation = 0.0;  ///< η, the normalised Gram matrix's off-diagonal row sum
};

/// True when some row index is set in both.
inline bool shares_support(const SupportBits& a, const SupportBits& b) noexcept {
    for (std::size_t w = 0; w < a.size(); ++w) {
        if (a[w] & b[w]) return true;
    }
    return false;
}

/// The sparse form when the basis is uniform, square and finite, sparse enough for the
/// sparse method to pay, its Gram matrix is diagonal within rounding, no generator is zero
/// or nearly so relative to the largest (a rank decision the reference's SVD makes), and
/// every non-zero part is large enough that squares stay normal numbers; else nothing.
std::optional<SparseOrthogonalBasis> try_sparse_orthogonal(const MatrixBasis& basis);

}  // namespace zolva::detail
