// Complete structure tensors of a linearly independent basis: every coefficient of every
// commutator and anticommutator, with a scale-invariant zero cut-off and a closure check.
// The array interface (zolva.tensors) is built on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"
#include "tensors/prepared_basis.hpp"
#include "tensors/result_buffer.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::tensors {

struct TensorOptions {
    /// The zero cut-off and closure tolerance; none: each product's own rounding level
    /// (see expansion_lines).
    std::optional<double> rtol;
    bool check_closure = true;
    bool sparse = false;
    /// Only i in [row_start, row_stop) is computed; row_stop is clamped to n.
    std::size_t row_start = 0;
    std::size_t row_stop = SIZE_MAX;
    /// Called between rows on the calling thread only.
    CancellationCheck check_cancelled;
    /// Threads the rows are spread over; 0: every CPU this process may run on. Results are
    /// the same bit for bit for any count.
    unsigned threads = 0;
};

/// A coefficient tensor in one of two forms. Dense: `dense` holds shape (rows, n, n) (or
/// (rows, n) for the identity part) row-major, rows = row_stop - row_start. Sparse: `index`
/// holds (nnz, rank) global indices row-major in lexicographic order, `values` the nnz
/// non-zero entries, equal bit for bit to the non-zeros of the dense form.
struct CoefficientTensor {
    ResultBuffer<Complex> dense;
    ResultBuffer<std::int64_t> index;
    ResultBuffer<Complex> values;
};

/// What the two analyses read of the caller's basis: its generators scaled to unit norm (on
/// the call's threads), with the thread count. The basis and the options are checked first
/// (InvalidInput as the analyses raise it). Nothing reads the caller's entries after this
/// returns, so a binding need guard them for this step only.
struct TensorInput {
    ScaledBasis basis;
    unsigned threads = 1;
};

TensorInput read_basis(StackedView basis, const TensorOptions& options);

/// C with [B_i, B_j] = sum_k C[i, j, k]·B_k.
CoefficientTensor structure_constants(TensorInput input, const TensorOptions& options);

struct AnticommutatorTensors {
    CoefficientTensor a;  ///< (rows, n, n): the part in the basis
    CoefficientTensor t;  ///< (rows, n): the part on the identity
};

/// (A, t) with {B_i, B_j} = t[i, j]·I + sum_k A[i, j, k]·B_k.
AnticommutatorTensors anticommutator_constants(TensorInput input,
                                               const TensorOptions& options);

}  // namespace zolva::tensors
