/*
 * Chooses the expansion method for a basis: one that fails the uniformity test keeps the default
 * per_pair analysis, while one that passes gets sparse_orthogonal or dense_batched, depending on
 * whether a sparse form was found.
 */
#include "lie_algebra/basis_analysis.hpp"

#include <optional>
#include <utility>

namespace zolva {

namespace detail {

bool is_uniform_square_finite(const MatrixBasis& basis) {
    if (basis.empty()) return false;
    const std::size_t d = basis.front().rows();
    for (const ComplexMatrix& matrix : basis) {
        if (matrix.rows() != d || matrix.cols() != d || !matrix.is_row_major()) return false;
        for (std::size_t p = 0; p < matrix.size(); ++p) {
            if (!is_moderate_entry(matrix.data()[p])) return false;
        }
    }
    // Matrices of size 0x0 get through the loop with no entry to reject, so a zero side is refused
    // here.
    return d > 0;
}

}  // namespace detail

namespace {

BasisAnalysis with_sparse_form(std::optional<detail::SparseOrthogonalBasis> sparse) {
    BasisAnalysis analysis;
    analysis.uniform = true;
    if (!sparse) {
        analysis.method = ExpansionMethod::dense_batched;
        return analysis;
    }
    analysis.method = ExpansionMethod::sparse_orthogonal;
    analysis.sparse = std::make_shared<const detail::SparseOrthogonalBasis>(std::move(*sparse));
    return analysis;
}

}  // namespace

BasisAnalysis analyse_basis(const MatrixBasis& basis, unsigned threads) {
    if (!detail::is_uniform_square_finite(basis)) return {};
    return with_sparse_form(detail::try_sparse_orthogonal(basis, threads));
}

// Skips the uniformity test, which would reject matrices left empty; uniform is set because the
// caller must already have read d x d, finite generators.
BasisAnalysis analyse_basis(const MatrixBasis& basis, std::size_t d,
                            std::span<const detail::GeneratorScan> scans, unsigned threads) {
    return with_sparse_form(detail::try_sparse_orthogonal(basis, d, scans, threads));
}

}  // namespace zolva
