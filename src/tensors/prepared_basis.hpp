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
#include <optional>
#include <vector>

#include "lie_algebra/generator_scan.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/pseudo_inverse.hpp"
#include "linalg/matrix.hpp"
#include "parallel/cancellation.hpp"
#include "tensors/chunked_storage.hpp"
#include "tensors/dense_solver.hpp"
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
    /// The dense method's M⁺, and what it was measured to do.
    std::shared_ptr<const detail::PseudoInverse> inverse;
    DenseAccuracy accuracy;
};

/// Throws InvalidInput unless the basis holds at least one generator of side at least 1;
/// Error when its entries do not number n·d·d.
void check_basis(StackedView basis);

/// Throws InvalidInput naming the rank unless rank >= n (n generators).
void check_rank(std::size_t rank, std::size_t n);

/// Throws InvalidInput unless rtol, where given, is positive and finite.
void check_rtol(std::optional<double> rtol);

/// The generators scaled to unit norm, on up to `threads` threads: the one step of
/// preparing a basis that reads its entries. Each is scanned as it is scaled; one whose
/// scan keeps its non-zeros is not stored densely. Throws NonFiniteEntry for the first entry that
/// is NaN or infinite, else InvalidInput for the lowest generator whose norm overflows.
ScaledBasis scale_generators(StackedView basis, unsigned threads = 1);

/// The scaled generators ready for expansions: with `with_identity`, I/√d appended unless
/// it lies in their span. Throws InvalidInput for a numerical rank below n (judged on the
/// scaled generators), and, where `rtol` is not given, for a basis so ill-conditioned that
/// rounding reaches `coarsest_rounding` of its coefficients. The sparse form is looked for,
/// and the dense method's factorisation made, on up to `threads` threads, answering
/// `check_cancelled` between blocks.
PreparedBasis prepare(ScaledBasis basis, bool with_identity, std::optional<double> rtol,
                      unsigned threads = 1, const CancellationCheck& check_cancelled = nullptr);

/// Where no rtol is given, the coarsest rounding level, relative to a unit product, at which a
/// basis is still analysed.
inline constexpr double coarsest_rounding = 1e-6;
/// Where no rtol is given, the relative residual up to which a product lies in the span,
/// unless the residual's own rounding is larger.
inline constexpr double default_span_tolerance = 1e-10;

/// An estimate of the rounding error of the coefficients of one expansion in the scaled
/// basis, against the exact least-squares solution, and of its residual's norm. For the
/// dense method it rests on what its M⁺ was measured to do, for the sparse method on the
/// Gram deviation (both derived at the definition); what depends on the basis alone is
/// worked out once.
class RoundingEstimate {
public:
    explicit RoundingEstimate(const PreparedBasis& basis);
    double operator()(double coefficient_norm, double target_norm, double residual_norm) const;
    /// A bound on it for any coefficient norm (‖M·y‖ >= σ_min·‖y‖): where this lies below
    /// the cut-off already, the estimate need not be worked out.
    double bound(double target_norm, double residual_norm) const;
    /// The rounding in the computed norm of the residual.
    double residual(double coefficient_norm, double target_norm) const;

private:
    bool dense_;
    double condition_;
    double sigma_min_;
    double products_ = 0.0;    ///< from rounding in the products themselves
    double per_target_ = 0.0;  ///< per unit of ‖t‖
    double per_coefficient_ = 0.0;  ///< per unit of ‖y‖ (dense)
    double per_residual_ = 0.0;     ///< per unit of ‖r‖ (dense)
    double residual_per_target_ = 0.0;
    double residual_per_coefficient_ = 0.0;
};

/// Throws InvalidInput naming the condition number unless `estimate` < rtol: rounding
/// could otherwise reach the zero cut-off.
void check_rounding(const PreparedBasis& basis, double estimate, double rtol);

/// The zero cut-off and the span tolerance of one expansion: rtol for both where given;
/// otherwise the expansion's own rounding level, and default_span_tolerance or the
/// residual's rounding where larger. With rtol, throws as check_rounding where rounding
/// could reach it (the residual's only when `span_checked`).
struct ExpansionLines {
    double cutoff = 0.0;
    double span = 0.0;
};
ExpansionLines expansion_lines(const PreparedBasis& basis, const RoundingEstimate& estimate,
                               std::optional<double> rtol, double coefficient_norm,
                               double target_norm, double residual_norm, bool span_checked);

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
