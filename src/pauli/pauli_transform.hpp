// The Pauli decomposition of matrices of side 2^n by a fast transform: n passes of a
// 2 x 2 butterfly, O(n·4^n) per matrix, no word matrix ever formed.
#pragma once

#include <cstddef>
#include <span>

#include "lie_algebra/cancellation.hpp"
#include "lie_algebra/complex.hpp"

namespace zolva::pauli {

/// `count` row-major matrices of side 2^qubits in `matrices`; writes into `out` (count·4^n
/// values) c[w] = tr(P_w M)/2^n with w = sum_q code_q·4^(n−1−q), qubit 0 the first
/// Kronecker factor. `check_cancelled` runs between matrices and passes.
void expand(std::span<const Complex> matrices, std::size_t count, std::size_t qubits,
            std::span<Complex> out, const CancellationCheck& check_cancelled);

}  // namespace zolva::pauli
