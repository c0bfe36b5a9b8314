// Row-by-row products and commutation of word sets, the commutation matrix, and the
// matrices of words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "linalg/complex.hpp"
#include "parallel/cancellation.hpp"
#include "pauli/word_table.hpp"

namespace zolva::pauli {

/// The rows of a and b paired: equal sizes, or one of them a single word (paired with
/// every row of the other). InvalidInput otherwise, or for different qubit counts or
/// levels.
std::size_t paired_rows(const WordTable& a, const WordTable& b);

struct Products {
    std::vector<std::uint16_t> phase;  ///< k of i^k (qubits) or τ^k (qudits)
    WordTable words;
};

/// P_a P_b = i^k P_c (W_a W_b = τ^k W_c for qudits) for each paired row.
Products multiply(const WordTable& a, const WordTable& b);

/// Whether each paired row commutes.
std::vector<std::uint8_t> commutes(const WordTable& a, const WordTable& b);

/// The (m, m) commutation matrix, row-major, 1 where words i and j commute;
/// std::bad_alloc before anything is computed when it and its copy cannot fit.
/// `check_cancelled` runs between blocks of rows.
std::vector<std::uint8_t> commutation_matrix(const WordTable& words,
                                             const CancellationCheck& check_cancelled);

/// The entries of i^k as complex128 (no negative zeros).
Complex phase_value(unsigned k) noexcept;

/// τ^k = e^(iπ(d+1)k/d) on qudits of d levels: one exact reduction of the exponent mod 2d,
/// then one rounding of the root (1, ±i, −1 exact; no negative zeros).
Complex tau_power(std::uint64_t k, unsigned levels);

/// τ^k for k = 0 ... 2d−1.
std::vector<Complex> tau_powers(unsigned levels);

/// Row-major (m, d^n, d^n) entries: m·d^(2n) complex values (checked by the caller), the
/// Kronecker products of the factors, qudit 0 the first.
void write_matrices(const WordTable& words, std::span<Complex> out);

/// The label of word i over "IXYZ", qubit 0 first; for qudits "a = [...], b = [...]".
std::string label(const WordTable& words, std::size_t i);

}  // namespace zolva::pauli
