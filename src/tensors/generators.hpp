// The generator stacks of the array interface: Hermitian Gell-Mann matrices, Pauli words,
// spin matrices and Weyl operators, each written into a zeroed buffer the caller allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "linalg/complex.hpp"

namespace zolva::tensors {

/// `count` matrices of side `side`, stacked row-major: entry (k, r, c) at k·side² + r·side + c.
struct StackShape {
    std::size_t count = 0;
    std::size_t side = 0;

    std::size_t elements() const noexcept { return count * side * side; }
};

/// The d² − 1 matrices of side d (d >= 1). Every *_shape function takes its argument
/// counted in a double, exact wherever the stack can fit in memory (far below 2^53) and
/// never wrapped beyond, and throws OutOfMemory, which gives the bytes the stack needs,
/// when it cannot fit, before anything is allocated.
StackShape gellmann_shape(double d);

/// For k = 1 … d−1 and j = 0 … k−1: the symmetric then the antisymmetric λ of (j, k); then
/// the diagonal λ of level k. tr(λ_a λ_b) = 2δ_ab. Writes only the non-zero entries.
void write_gellmann(std::uint64_t d, std::span<Complex> out);

/// The 4^n − 1 words of side 2^n.
StackShape pauli_words_shape(double n_qubits);

/// Labels over I < X < Y < Z in lexicographic order, identity left out; qubit 0 is the
/// leftmost Kronecker factor. Writes the one non-zero entry of every row.
void write_pauli_words(std::uint64_t n_qubits, std::span<Complex> out);

/// Jx, Jy, Jz of spin j = twice_j / 2: three matrices of side twice_j + 1.
StackShape spin_shape(double twice_j);

/// Rows and columns ordered m = j, j − 1, …, −j. Writes only the non-zero entries.
void write_spin(std::uint64_t twice_j, std::span<Complex> out);

/// e^(iπ·j/d), exact at the quarter turns (j taken mod 2d; d >= 1).
Complex half_turn_root(std::uint64_t j, std::uint64_t d);
/// half_turn_root(j, d) for j = 0 … 2d−1.
std::vector<Complex> half_turn_roots(std::uint64_t d);

/// The d² Weyl operators of side d (d >= 1).
StackShape weyl_shape(double d);

enum class WeylPhase {
    symmetric,  ///< D(a, b) = τ^(ab)·X^a·Z^b, τ = −e^(iπ/d)
    plain,      ///< X^a·Z^b
};

/// Operator a·d + b is D(a, b), built from X|m⟩ = |m+1⟩ and Z = diag(ω^m), ω = e^(2πi/d).
/// Writes the one non-zero entry of every column.
void write_weyl(std::uint64_t d, WeylPhase phase, std::span<Complex> out);

}  // namespace zolva::tensors
