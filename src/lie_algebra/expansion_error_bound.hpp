// How far a batched expansion of a pair product may lie from the per-pair reference: the
// bound that decides when a faster method may stand in for it.
//
// Let t = B_i·B_j ∓ B_j·B_i (less I/d on a diagonal anticommutator pair), u = 2^-53 and
// ‖·‖ the Frobenius norm. Every method forms t with other summation orders than the
// reference; four complex products of d terms differ by at most
//     P_ij = 8(d+2)u·‖B_i‖·‖B_j‖ + 4(d+1)·√m·2^-1074   (rounding, then underflow).
// What a method adds on top differs:
//
// - Dense (pseudo-inverse): the reference and M⁺ come from zgelsd on the same matrix M, so
//   they share its factorisation and its rank decision; they differ only in the rounding
//   of applying the same orthogonal transforms and divisions by the kept singular values
//   to different right-hand sides, and of the final product M⁺·t:
//       E_ij = (P_ij + c·u·(d + m + n)·‖t‖) / σ_min.
// - Sparse orthogonal (scaled inner products): exact least squares only for an exactly
//   orthogonal basis. With normalised Gram matrix I + E and η the largest row sum of |E|
//   (a bound on ‖E‖₂), the inner products differ from least squares by at most
//   2η/(1-η)·‖t‖/σ_min, and the reference's SVD of M carries its own error relative to
//   the exact solution, c·u·κ·(m + n)·‖t‖/σ_min, κ = σ_max/σ_min from the column norms:
//       E_ij = (P_ij + (c·u·(d + κ·(m + n)) + 2η/(1-η))·‖t‖) / σ_min.
// Both add c·(d + m + n)·2^-1074 for coefficients that are themselves subnormal. ‖t‖ is
// the norm of the computed t plus P_ij. Where ‖t‖ is not known yet (to choose a method),
// ‖t‖ ≤ T_ij = 2‖B_i‖·‖B_j‖ (+ 1/√d) stands in.
//
// c = 8 leaves a margin of more than 10 over the largest difference seen on thousands of
// random bases of every kind (tests/cpp/test_expansion_bound.cpp draws them). A
// coefficient is then trusted only when it lies further than E_ij from a line that
// decides something (the 1e-8 negligibility test); otherwise the pair is computed again by
// the reference.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "linalg/complex.hpp"
#include "linalg/matrix.hpp"

namespace zolva::detail {

/// Frobenius norm computed on entries scaled by the largest part, so that it neither
/// underflows nor overflows where the entries themselves are representable.
double frobenius_norm(const Complex* entries, std::size_t count);

/// The plain sum of |z|² is exact enough wherever it neither overflows nor loses digits to
/// underflow; only outside that range are the entries scaled first.
inline bool is_plain_sum_of_squares(double sum_of_squares) {
    return sum_of_squares >= 0x1p-900 && sum_of_squares <= 0x1p900;
}

/// frobenius_norm of entry(0), ..., entry(count - 1), scaled by the largest part.
template <class EntryAt>
double scaled_frobenius_norm(std::size_t count, EntryAt entry) {
    double largest = 0.0;
    for (std::size_t p = 0; p < count; ++p) {
        const Complex z = entry(p);
        largest = std::max({largest, std::fabs(z.real()), std::fabs(z.imag())});
    }
    if (largest == 0.0 || !std::isfinite(largest)) return largest;
    double sum = 0.0;
    for (std::size_t p = 0; p < count; ++p) {
        const Complex z = entry(p);
        const double re = z.real() / largest;
        const double im = z.imag() / largest;
        sum += re * re + im * im;
    }
    return std::sqrt(sum) * largest;
}

/// frobenius_norm of the entries, given the plain sum of their |z|² in order (zero entries
/// may be left out of it): its square root where that cannot have under- or overflowed.
double frobenius_norm(double sum_of_squares, const Complex* entries, std::size_t count);

/// Inputs of the bound: side d, n generators, the kept singular values' extremes (or the
/// column norms of an orthogonal basis) and, for the sparse method, η.
struct BoundInputs {
    std::size_t d = 0;
    std::size_t n = 0;
    double sigma_min = 0.0;  ///< smallest kept singular value; 0 when none is kept
    double sigma_max = 0.0;
    /// Sparse orthogonal method only: η, the normalised Gram matrix's off-diagonal row sum.
    bool orthogonal_inner_products = false;
    double gram_deviation = 0.0;
};

/// E_ij for the pairs of one basis and method.
class PairErrorBound {
public:
    PairErrorBound() = default;
    PairErrorBound(const MatrixBasis& basis, const BoundInputs& inputs);
    /// From the generators' Frobenius norms, where they are known already.
    PairErrorBound(std::vector<double> norms, const BoundInputs& inputs);

    /// E_ij, given the norm of the computed t.
    double operator()(std::size_t i, std::size_t j, double target_norm) const {
        if (per_target_ == 0.0) return 0.0;
        const double products = per_product_ * norms_[i] * norms_[j] + product_underflow_;
        return (products + per_target_ * (target_norm + products)) * inverse_sigma_ +
               coefficient_underflow_;
    }

    /// The largest E_ij over all pairs, from ‖t‖ ≤ T_ij.
    double largest(bool anticommutator) const;

private:
    std::vector<double> norms_;
    double per_product_ = 0.0;
    double product_underflow_ = 0.0;
    double per_target_ = 0.0;  ///< 0 when nothing is kept: every method returns exact zeros
    double inverse_sigma_ = 0.0;
    double coefficient_underflow_ = 0.0;
    double identity_norm_ = 0.0;
};

/// The sparse method is used only where E_ij stays below this for every pair (from T_ij):
/// a tenth of the negligibility line, so that few coefficients fall near it.
inline constexpr double sparse_error_limit = 1e-9;

/// Beyond this the dense method would send nearly every pair to the reference (its band
/// around the 1e-8 line holds 0), so the reference runs alone.
inline constexpr double dense_error_limit = 1e-8;

/// True when some part of c lies within `bound` of the 1e-8 negligibility line, so that
/// rounding of that size could change the decision.
bool near_negligibility_line(Complex c, double bound) noexcept;

}  // namespace zolva::detail
