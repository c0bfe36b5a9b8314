// Words by their order keys: per 32 qubits one machine word of base-4 digits, the codes
// (I 0, X 1, Y 2, Z 3) with the first qubit most significant. Keys compare as the words do
// in the order of tensors.pauli_words, and a key is linear over GF(2) in the word's bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pauli/word_table.hpp"

namespace zolva::pauli {

/// Machine words of a key on `qubits` qubits.
constexpr std::size_t key_length(std::size_t qubits) noexcept { return (qubits + 31) / 32; }

/// The key of `w` on `qubits` qubits into out[0 ... key_length).
void write_key(WordView w, std::size_t qubits, std::uint64_t* out) noexcept;

/// The bits of the word of `key`, x then z, `blocks` machine words each (bits past the
/// last qubit zero).
void write_word(const std::uint64_t* key, std::size_t qubits, std::size_t blocks,
                std::uint64_t* out) noexcept;

/// The codes of the word of `key` into out[0 ... qubits).
void write_codes(const std::uint64_t* key, std::size_t qubits, std::uint8_t* out) noexcept;

/// The permutation that sorts `count` keys of key_length(qubits) machine words, `stride`
/// apart.
std::vector<std::size_t> key_order(const std::uint64_t* keys, std::size_t count,
                                   std::size_t stride, std::size_t qubits);

/// The order of tensors.pauli_words: labels compared lexicographically over
/// I < X < Y < Z, qubit 0 first; for qudits, (a_0, b_0, a_1, b_1, ...) compared
/// lexicographically. Returns the permutation that sorts `table`.
std::vector<std::size_t> lexicographic_order(const WordTable& table);

/// Words as keys of key_length(qubits) machine words each, one after another.
class KeyedWords {
public:
    KeyedWords(std::size_t qubits, std::vector<std::uint64_t> keys)
        : qubits_(qubits), keys_(std::move(keys)) {}

    std::size_t size() const noexcept { return keys_.size() / key_length(qubits_); }
    std::size_t qubits() const noexcept { return qubits_; }
    const std::uint64_t* key(std::size_t i) const noexcept {
        return keys_.data() + i * key_length(qubits_);
    }
    /// Row-major (size(), qubits()) codes into `out`.
    void write_codes(std::span<std::uint8_t> out) const noexcept;

private:
    std::size_t qubits_;
    std::vector<std::uint64_t> keys_;
};

}  // namespace zolva::pauli
