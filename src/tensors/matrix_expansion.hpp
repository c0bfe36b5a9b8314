// Matrices expanded in a basis together with the identity, M = t·I + Σ_k x_k·B_k, under
// the rules of the structure tensors: rank, conditioning and a scale-invariant cut-off.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::tensors {

struct MatrixExpansionOptions {
    /// The zero cut-off and span tolerance; none: each matrix's own rounding level (see
    /// expansion_lines).
    std::optional<double> rtol;
    bool check_span = true;
    /// The matrices came as one matrix, not a stack: messages call it "the matrix", not
    /// "matrices[i]".
    bool single = false;
    /// Called between blocks of matrices.
    CancellationCheck check_cancelled;
};

/// x holds (m, n) row-major, t holds m: the coefficients of every matrix.
struct MatrixExpansion {
    std::vector<Complex> x;
    std::vector<Complex> t;
};

/// The least-squares expansion of each of the m matrices (side d, as the basis's) in the
/// basis and the identity; t = 0 where the identity lies in the span of the basis. A
/// coefficient is 0 when |x_k|·‖B_k‖ <= rtol·‖M‖ (|t|·‖I‖ likewise; without rtol, the
/// matrix's rounding level in place of rtol). Throws InvalidInput for a dependent or
/// ill-conditioned basis, a matrix whose norm or coefficients overflow, and, with
/// check_span, a matrix whose residual exceeds the span tolerance.
MatrixExpansion expand(const StackedBasis& matrices, const StackedBasis& basis,
                       const MatrixExpansionOptions& options);

}  // namespace zolva::tensors
