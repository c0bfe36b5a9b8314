// The Pauli decomposition of matrices of side 2^n by a fast transform: n passes of a
// 2 x 2 butterfly, O(n·4^n) per matrix, no word matrix ever formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"

namespace zolva::pauli {

/// Matrices of side 2^qubits anywhere in memory: matrix m's entry (r, c) lies at
/// byte offsets[m] + r·row_stride + c·column_stride from base (strides may be 0 or
/// negative, as NumPy's views have them).
struct StridedMatrices {
    const std::byte* base = nullptr;
    std::span<const std::ptrdiff_t> offsets;
    std::ptrdiff_t row_stride = 0;
    std::ptrdiff_t column_stride = 0;
    std::size_t qubits = 0;
};

/// Reads each entry of each matrix once into `out` (offsets.size()·4^n values), at the
/// index the transform works on. The only step that reads the matrices.
void gather(const StridedMatrices& matrices, std::span<Complex> out);

/// Turns gathered matrices in place into c[w] = tr(P_w M)/2^n with
/// w = sum_q code_q·4^(n−1−q), qubit 0 the first Kronecker factor. `check_cancelled`
/// runs between passes over large matrices.
void transform(std::span<Complex> gathered, std::size_t qubits,
               const CancellationCheck& check_cancelled);

}  // namespace zolva::pauli
