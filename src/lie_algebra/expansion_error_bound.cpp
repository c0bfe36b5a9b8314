/*
 * Reduces what is known about a basis, namely its generators' Frobenius norms and singular-value
 * range, to a few constants from which the header evaluates the error bound of one pair. The
 * public constructor computes the norms and delegates to the one that takes them ready-made. Norms
 * try the plain sum of squares first and rescale only when that sum is out of range. The remaining
 * functions give the worst bound over a basis and test whether a coefficient lies too near 1e-8 to
 * be decided.
 */
#include "lie_algebra/expansion_error_bound.hpp"

#include <algorithm>

namespace zolva::detail {

namespace {

constexpr double unit_roundoff = 0x1p-53;
constexpr double smallest_subnormal = 0x1p-1074;
/// The constant of the linear growth terms (see the header).
constexpr double growth_constant = 8.0;

}  // namespace

double frobenius_norm(const Complex* entries, std::size_t count) {
    double sum = 0.0;
    for (std::size_t p = 0; p < count; ++p) {
        sum += entries[p].real() * entries[p].real() + entries[p].imag() * entries[p].imag();
    }
    return frobenius_norm(sum, entries, count);
}

double frobenius_norm(double sum_of_squares, const Complex* entries, std::size_t count) {
    // A lone entry of 1e-200 squares to 0, fails this test and comes back as 1e-200 from the
    // scaled path; an overflowed or NaN sum goes there too.
    if (is_plain_sum_of_squares(sum_of_squares)) return std::sqrt(sum_of_squares);
    return scaled_frobenius_norm(count, [entries](std::size_t p) { return entries[p]; });
}

namespace {

std::vector<double> frobenius_norms(const MatrixBasis& basis) {
    std::vector<double> norms;
    norms.reserve(basis.size());
    for (const ComplexMatrix& matrix : basis) {
        norms.push_back(frobenius_norm(matrix.data(), matrix.size()));
    }
    return norms;
}

}  // namespace

PairErrorBound::PairErrorBound(const MatrixBasis& basis, const BoundInputs& inputs)
    : PairErrorBound(frobenius_norms(basis), inputs) {}

PairErrorBound::PairErrorBound(std::vector<double> norms, const BoundInputs& inputs)
    : norms_(std::move(norms)) {
    const double d = static_cast<double>(inputs.d);
    const double m = d * d;
    const double n = static_cast<double>(inputs.n);
    identity_norm_ = 1.0 / std::sqrt(d);
    // Negated so that NaN returns as well. per_target_ then stays 0, which operator() reads as an
    // error of exactly 0 for every pair.
    if (!(inputs.sigma_min > 0.0)) return;

    per_product_ = 8.0 * (d + 2.0) * unit_roundoff;
    product_underflow_ = 4.0 * (d + 1.0) * std::sqrt(m) * smallest_subnormal;
    if (inputs.orthogonal_inner_products) {
        const double eta = inputs.gram_deviation;
        const double condition = inputs.sigma_max / inputs.sigma_min;
        per_target_ = growth_constant * unit_roundoff * (d + condition * (m + n)) +
                      2.0 * eta / (1.0 - eta);
    } else {
        per_target_ = growth_constant * unit_roundoff * (d + m + n);
    }
    inverse_sigma_ = 1.0 / inputs.sigma_min;
    coefficient_underflow_ = growth_constant * (d + m + n) * smallest_subnormal;
}

double PairErrorBound::largest(bool anticommutator) const {
    if (norms_.empty()) return 0.0;
    // The bound grows with both norms, so pairing the largest norm with itself dominates every
    // pair, even though a commutator of a generator with itself vanishes.
    const std::size_t top =
        static_cast<std::size_t>(std::max_element(norms_.begin(), norms_.end()) - norms_.begin());
    double t = 2.0 * norms_[top] * norms_[top];
    // Norm of the subtracted I/d: d entries of 1/d give 1/√d, so 0.5 for d = 4.
    if (anticommutator) t += identity_norm_;
    return (*this)(top, top, t);
}

bool near_negligibility_line(Complex c, double bound) noexcept {
    constexpr double line = 1e-8;
    // The outer fabs measures distance to the line, the inner one folds -1e-8 onto +1e-8. A NaN
    // part compares false and does not count as near.
    return std::fabs(std::fabs(c.real()) - line) <= bound ||
           std::fabs(std::fabs(c.imag()) - line) <= bound;
}

}  // namespace zolva::detail
