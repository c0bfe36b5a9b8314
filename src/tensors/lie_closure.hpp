// The Lie algebra that matrices generate: the span of the generators and of all their nested
// commutators, found breadth first and kept as an orthonormal basis.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"
#include "tensors/result_buffer.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::tensors {

/// Which span is closed: Hermitian generators give the real span closed under
/// X, Y ↦ i[X, Y]; anti-Hermitian ones the real span closed under [X, Y]; any others the
/// complex span closed under [X, Y].
enum class AlgebraKind { hermitian, anti_hermitian, complex };

struct LieClosureOptions {
    /// A candidate is new when what is left of it outside the span found so far exceeds
    /// rtol times its norm; none: the rounding level of the call (see lie_closure).
    std::optional<double> rtol;
    /// More elements than this: InvalidInput naming it.
    std::optional<std::size_t> max_dim;
    /// Called between blocks on the calling thread.
    CancellationCheck check_cancelled;
    /// Threads to spread the work over; 0: every CPU this process may run on. Results are
    /// the same bit for bit for any count.
    unsigned threads = 0;
};

struct LieClosure {
    AlgebraKind kind = AlgebraKind::complex;
    std::size_t dim = 0;
    std::size_t d = 0;
    /// dim matrices of side d, row-major one after another, orthonormal in tr(Aᴴ·B).
    ResultBuffer<Complex> basis;
};

/// The closure of `generators` (n >= 1 matrices of side d, finite): first what the
/// generators add, in their order, then the new parts of the commutators of each element
/// found with each generator element, level by level. Throws InvalidInput where the
/// closure would exceed options.max_dim.
LieClosure lie_closure(const StackedBasis& generators, const LieClosureOptions& options);

/// An orthonormal basis of the centre {x in span(basis) : [x, y] = 0 for every y in it} of
/// the algebra a closed basis spans, of the same kind as the basis: dim matrices in
/// `basis` of the result (0 where the centre is trivial).
LieClosure center(const StackedBasis& basis, const LieClosureOptions& options);

/// Whether each matrix is Hermitian (or each anti-Hermitian) to rounding, or neither.
AlgebraKind algebra_kind(const StackedBasis& matrices);

}  // namespace zolva::tensors
