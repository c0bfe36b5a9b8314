#include "lie_algebra/pseudo_inverse.hpp"

#include <algorithm>
#include <span>

#include "base/allocation.hpp"
#include "lie_algebra/expansion.hpp"
#include "linalg/lapack.hpp"
#include "linalg/operand_buffer.hpp"

namespace zolva::detail {

PseudoInverse pseudo_inverse(const MatrixBasis& basis) {
    const ComplexMatrix expansion = expansion_matrix(basis);  // m x n, column-major
    const std::size_t m = expansion.rows();
    const std::size_t n = expansion.cols();
    std::vector<Complex> a = operand_buffer<Complex>(expansion.size());
    std::copy_n(expansion.data(), expansion.size(), a.begin());
    PseudoInverse inverse;
    // zgelsd reads m rows of right-hand side and leaves n rows of solution in the same array, so
    // the stride must hold the larger: m = 4, n = 3 gives 4, and the last row of each column is no
    // part of M⁺.
    inverse.ld = std::max<std::size_t>({1, m, n});
    inverse.values = operand_buffer<Complex>(checked_mul(inverse.ld, m), Complex{0.0, 0.0});
    for (std::size_t p = 0; p < m; ++p) inverse.values[p * inverse.ld + p] = Complex{1.0, 0.0};
    const lapack::LeastSquaresSummary summary = lapack::zgelsd(
        m, n, m, a.data(), std::max<std::size_t>(1, m), inverse.values.data(), inverse.ld);
    inverse.rank = summary.rank;
    // With rank 0 both sigmas keep their 0.
    if (summary.rank > 0) {
        const auto kept = std::span<const double>(summary.singular_values).first(summary.rank);
        inverse.sigma_min = *std::min_element(kept.begin(), kept.end());
        inverse.sigma_max = *std::max_element(kept.begin(), kept.end());
    }
    return inverse;
}

}  // namespace zolva::detail
