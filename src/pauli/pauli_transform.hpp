// The Pauli decomposition of matrices of side 2^n by a fast transform: n passes of a
// 2 x 2 butterfly, O(n·4^n) per matrix, no word matrix ever formed. On qudits of d levels
// (side d^n) each pass is a d-point Fourier sum along the d wrapped diagonals of each
// d x d block, O(n·d^(2n+1)) per matrix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"

namespace zolva::pauli {

/// Matrices of side levels^qubits anywhere in memory: matrix m's entry (r, c) lies at
/// byte offsets[m] + r·row_stride + c·column_stride from base (strides may be 0 or
/// negative, as NumPy's views have them).
struct StridedMatrices {
    const std::byte* base = nullptr;
    std::span<const std::ptrdiff_t> offsets;
    std::ptrdiff_t row_stride = 0;
    std::ptrdiff_t column_stride = 0;
    std::size_t qubits = 0;
    unsigned levels = 2;
};

/// Reads each entry of each matrix once into `out` (offsets.size()·d^(2n) values), at
/// the index the transform works on. The only step that reads the matrices.
void gather(const StridedMatrices& matrices, std::span<Complex> out);

/// Turns gathered matrices in place into c[w] = tr(P_w M)/2^n with
/// w = sum_q code_q·4^(n−1−q), qubit 0 the first Kronecker factor; for qudits
/// c[w] = tr(W_w^H M)/d^n with w = sum_q (a_q·d + b_q)·(d²)^(n−1−q). `check_cancelled`
/// runs between passes over large matrices.
void transform(std::span<Complex> gathered, std::size_t qubits,
               const CancellationCheck& check_cancelled, unsigned levels = 2);

}  // namespace zolva::pauli
