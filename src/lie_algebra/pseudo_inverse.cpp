/*
 * Forms the pseudo-inverse of a basis's expansion matrix in two ways, so that later solves become
 * plain products with it. pseudo_inverse solves against the identity with zgelsd and reports the
 * rank and singular values found; full_rank_pseudo_inverse uses a QR factorisation and takes full
 * rank and the singular value range on trust from its caller. Their leading dimensions differ, so
 * users must step through columns by `ld`, not by n.
 */
#include "lie_algebra/pseudo_inverse.hpp"

#include <algorithm>
#include <span>

#include "lie_algebra/allocation.hpp"
#include "lie_algebra/blas.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/lapack.hpp"
#include "lie_algebra/operand_buffer.hpp"

namespace zolva::detail {

PseudoInverse pseudo_inverse(const MatrixBasis& basis) {
    const ComplexMatrix expansion = expansion_matrix(basis);  // m x n, column-major
    const std::size_t m = expansion.rows();
    const std::size_t n = expansion.cols();
    // zgelsd overwrites its matrix, so it works on a copy.
    std::vector<Complex> a = operand_buffer<Complex>(expansion.size());
    std::copy_n(expansion.data(), expansion.size(), a.begin());
    PseudoInverse inverse;
    // The same buffer takes the m-row right-hand sides in and gives the n-row solutions out, so a
    // column needs the larger of the two. With m = 9 and n = 8, ld is 9 and the first 8 entries of
    // each column are M⁺.
    inverse.ld = std::max<std::size_t>({1, m, n});
    inverse.values = operand_buffer<Complex>(checked_mul(inverse.ld, m), Complex{0.0, 0.0});
    for (std::size_t p = 0; p < m; ++p) inverse.values[p * inverse.ld + p] = Complex{1.0, 0.0};
    const lapack::LeastSquaresSummary summary = lapack::zgelsd(
        m, n, m, a.data(), std::max<std::size_t>(1, m), inverse.values.data(), inverse.ld);
    inverse.rank = summary.rank;
    if (summary.rank > 0) {
        const auto kept = std::span<const double>(summary.singular_values).first(summary.rank);
        inverse.sigma_min = *std::min_element(kept.begin(), kept.end());
        inverse.sigma_max = *std::max_element(kept.begin(), kept.end());
    }
    return inverse;
}

PseudoInverse full_rank_pseudo_inverse(const MatrixBasis& basis, double sigma_min,
                                       double sigma_max) {
    const ComplexMatrix expansion = expansion_matrix(basis);  // m x n, column-major
    const std::size_t m = expansion.rows();
    const std::size_t n = expansion.cols();
    const bool with_complement = n < m && residuals_by_complement(m, n);
    // With m = 9 and n = 8 the complement has 1 dimension against 8, so all 9 columns of Q are
    // formed; otherwise only the first n.
    const lapack::QrFactors factors =
        lapack::householder_qr(expansion.data(), m, n, with_complement ? m : n);
    PseudoInverse inverse;
    inverse.ld = n;
    inverse.rank = n;
    inverse.sigma_min = sigma_min;
    inverse.sigma_max = sigma_max;
    // Q₁ᴴ, then R⁻¹ applied to it.
    inverse.values = operand_buffer<Complex>(checked_mul(n, m));
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t r = 0; r < m; ++r) {
            inverse.values[r * n + c] = std::conj(factors.q[c * m + r]);
        }
    }
    blas::ztrsm_upper(n, m, factors.r.data(), n, inverse.values.data(), n);
    if (with_complement) {
        // Skips the n columns of length m that span the column space.
        inverse.complement.assign(factors.q.begin() + static_cast<std::ptrdiff_t>(m * n),
                                  factors.q.end());
    }
    return inverse;
}

}  // namespace zolva::detail
