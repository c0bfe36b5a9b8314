// A basis made ready for expansions in the array interface: generators scaled to unit
// norm, the identity appended unless it lies in their span, the rank checked and the
// conditioning known; and the rounding estimate that judges every expansion in it.
#pragma once

#include "lie_algebra/orthogonal_basis.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <memory>
#include <vector>

#include "lie_algebra/generator_scan.hpp"
#include "lie_algebra/matrix.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/pseudo_inverse.hpp"
#include "tensors/chunked_storage.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::tensors {

/// The generators scaled to unit norm, and their norms.
struct ScaledBasis {
    std::size_t n = 0;
    std::size_t d = 0;
    std::vector<double> norms;  ///< ‖B_k‖
    /// Where the generators' entries lie: freed after them.
    std::shared_ptr<ChunkedStorage> memory;
    /// B_k / ‖B_k‖ (a zero generator stays zero). Left empty where the scan kept the
    /// non-zeros: prepare() writes it out only if the dense method needs it.
    MatrixBasis generators;
    std::vector<detail::GeneratorScan> scans;  ///< each scaled generator's
};

/// The basis in the form the engine expands in, and what the tensors need to know of it.
struct PreparedBasis {
    std::size_t n = 0;  ///< generators of the caller's basis
    std::size_t d = 0;
    std::vector<double> norms;  ///< ‖B_k‖, k < n
    /// Where the scaled generators' entries lie: freed after the expansion.
    std::shared_ptr<ChunkedStorage> memory;
    /// B_k / ‖B_k‖, then I/√d when the identity is added. For the sparse method, a
    /// generator the sparse form holds whole may be left empty.
    MatrixBasis expansion;
    bool with_identity = false;
    ExpansionMethod method = ExpansionMethod::dense_batched;
    double condition = 1.0;  ///< κ of the expansion matrix
    double sigma_min = 1.0;  ///< its smallest singular value
    double gram_deviation = 0.0;  ///< η of the sparse method's inner products; 0 for dense
    /// The sparse form built to choose the method, handed on so it is not built again.
    std::shared_ptr<const detail::SparseOrthogonalBasis> sparse;
};

/// Throws InvalidInput unless the basis holds at least one generator of side at least 1;
/// Error when its entries do not number n·d·d.
void check_basis(StackedView basis);

/// Throws InvalidInput naming the rank unless rank >= n (n generators).
void check_rank(std::size_t rank, std::size_t n);

/// Throws InvalidInput unless rtol is positive and finite.
void check_rtol(double rtol);

/// The generators scaled to unit norm, on up to `threads` threads: the one step of
/// preparing a basis that reads its entries. Each is scanned as it is scaled; one whose
/// scan keeps its non-zeros is not stored densely. Throws NonFiniteEntry for the first entry that
/// is NaN or infinite, else InvalidInput for the lowest generator whose norm overflows.
ScaledBasis scale_generators(StackedView basis, unsigned threads = 1);

/// The scaled generators ready for expansions: with `with_identity`, I/√d appended unless
/// it lies in their span. Throws InvalidInput for a numerical rank below n (judged on the
/// scaled generators). The sparse form is looked for on up to `threads` threads.
PreparedBasis prepare(ScaledBasis basis, bool with_identity, unsigned threads = 1);

/// M⁺ of the expansion matrix of a basis prepared for the dense method, whose full rank
/// and singular values prepare() established.
detail::PseudoInverse pseudo_inverse_of(const PreparedBasis& prepared);

/// An estimate of the rounding error of every coefficient of one expansion in the scaled
/// basis, against the exact least-squares solution (derived at its definition); what
/// depends on the basis alone is worked out once.
class RoundingEstimate {
public:
    explicit RoundingEstimate(const PreparedBasis& basis);
    double operator()(double coefficient_norm, double target_norm, double residual_norm) const;
    /// A bound on it for any coefficient norm (‖M·y‖ >= σ_min·‖y‖): where this lies below
    /// the cut-off already, the estimate need not be worked out.
    double bound(double target_norm, double residual_norm) const;

private:
    /// 2κ‖t‖ + κ²‖r‖, the solution's amplification of rounding.
    double conditioned(double target_norm, double residual_norm) const;

    double condition_;
    double sigma_min_;
    double products_ = 0.0;
    double per_target_ = 0.0;
};

/// Throws InvalidInput naming the condition number unless `estimate` < rtol: rounding
/// could otherwise reach the zero cut-off.
void check_rounding(const PreparedBasis& basis, double estimate, double rtol);

/// |y| > rtol exactly as std::abs decides it (NaN is not above), calling hypot only where
/// the larger part alone cannot tell: |y| lies between it and √2 times it.
inline bool above_cutoff(Complex y, double rtol) {
    const double larger = std::max(std::fabs(y.real()), std::fabs(y.imag()));
    if (larger > rtol) return true;
    if (larger * 1.5 <= rtol) return false;
    return std::abs(y) > rtol;
}

/// `value` printed with the printf `pattern`, for messages.
std::string format_number(const char* pattern, double value);

}  // namespace zolva::tensors
