// The dense method's solver: the pseudo-inverse of the expansion matrix from a QR
// factorisation by panels, and how accurate it turned out, measured on it rather than
// bounded from the worst case.
#pragma once

#include <cstddef>

#include "lie_algebra/pseudo_inverse.hpp"
#include "linalg/matrix.hpp"
#include "parallel/cancellation.hpp"

namespace zolva::tensors {

/// What the computed M⁺ (call it P) was measured to do, M having unit columns.
struct DenseAccuracy {
    double inverse_error = 0.0;    ///< ‖P·M − I‖₂: how far P·t strays for t in the span
    double complement_gain = 0.0;  ///< ‖P·Π‖₂, Π the projector on the span's complement
    double row_norm_max = 0.0;     ///< max_k ‖row k of P‖: what rounding in P·t scales with
    double sigma_max = 0.0;        ///< ‖M‖₂
    double inverse_norm = 0.0;     ///< ‖P‖₂ = 1/σ_min
};

struct DenseSolver {
    /// Of the generators that must be independent (all, or all but the last): where it is
    /// below their count, nothing else is formed.
    std::size_t rank = 0;
    bool last_dropped = false;  ///< the last generator lay in the span of the others
    detail::PseudoInverse inverse;  ///< of the generators kept
    DenseAccuracy accuracy;
};

/// M⁺ of the expansion matrix of `expansion` (generators of unit norm), on up to `threads`
/// threads, `check_cancelled` between blocks. With `last_may_drop`, the last generator is
/// left out where it lies, to rounding, in the span of the others.
DenseSolver dense_solver(const MatrixBasis& expansion, bool last_may_drop, unsigned threads,
                         const CancellationCheck& check_cancelled);

}  // namespace zolva::tensors
