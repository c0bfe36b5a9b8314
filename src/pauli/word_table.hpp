// A set of Pauli words as bits: per word, n x bits then n z bits, packed 64 to a machine
// word, all words one after another in one contiguous table. Words on qudits of d >= 3
// levels use the same table with one byte per exponent (the x exponents a, then the z
// exponents b, each in 0 ... d−1), 8 to a machine word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zolva::pauli {

/// A word's bits inside a table: x then z, `blocks` machine words each. Qubit q is bit
/// q % 64 of block q / 64 (for qudits, byte q of the mask); bits past the last qubit or
/// qudit are zero.
struct WordView {
    const std::uint64_t* x = nullptr;
    const std::uint64_t* z = nullptr;
    std::size_t blocks = 0;
};

/// The largest number of levels a qudit word holds: its exponents are bytes.
inline constexpr unsigned max_levels = 256;

/// Codes per qubit, as the Python side sees them: 0 = I, 1 = X, 2 = Y, 3 = Z.
inline constexpr std::uint8_t code_of(bool x, bool z) noexcept {
    return static_cast<std::uint8_t>(x ? (z ? 2 : 1) : (z ? 3 : 0));
}
inline constexpr bool x_of(std::uint8_t code) noexcept { return code == 1 || code == 2; }
inline constexpr bool z_of(std::uint8_t code) noexcept { return code == 2 || code == 3; }

class WordTable {
public:
    WordTable() = default;
    /// `count` identity words on `qubits` qubits, or qudits of `levels` (2 ... max_levels).
    WordTable(std::size_t count, std::size_t qubits, unsigned levels = 2);

    /// Row-major (count, qubits) codes, each 0 ... 3 (checked by whoever read them).
    static WordTable from_codes(std::span<const std::uint8_t> codes, std::size_t count,
                                std::size_t qubits);

    /// Row-major (count, 2, qudits) exponents, each below `levels` (>= 3; checked by
    /// whoever read them): a then b of each word.
    static WordTable from_exponents(std::span<const std::uint8_t> exponents, std::size_t count,
                                    std::size_t qudits, unsigned levels);

    std::size_t size() const noexcept { return count_; }
    /// Qubits, or qudits when levels() > 2.
    std::size_t qubits() const noexcept { return qubits_; }
    /// 2 for qubit words (bits), d for qudit words (bytes).
    unsigned levels() const noexcept { return levels_; }
    /// Machine words per bit vector; a row is 2·blocks() of them.
    std::size_t blocks() const noexcept { return blocks_; }
    std::size_t row_length() const noexcept { return 2 * blocks_; }

    const std::uint64_t* row(std::size_t i) const noexcept { return bits_.data() + i * 2 * blocks_; }
    std::uint64_t* row(std::size_t i) noexcept { return bits_.data() + i * 2 * blocks_; }
    WordView view(std::size_t i) const noexcept {
        const std::uint64_t* r = row(i);
        return {r, r + blocks_, blocks_};
    }

    /// Appends a row of row_length() machine words.
    void push_back(const std::uint64_t* bits);
    void pop_back() noexcept { bits_.resize(bits_.size() - 2 * blocks_); --count_; }
    void reserve(std::size_t count) { bits_.reserve(count * 2 * blocks_); }
    void clear() noexcept { bits_.clear(); count_ = 0; }

    std::uint8_t code(std::size_t i, std::size_t q) const noexcept {
        const WordView w = view(i);
        return code_of((w.x[q / 64] >> (q % 64)) & 1, (w.z[q / 64] >> (q % 64)) & 1);
    }
    /// Row-major (size(), qubits()) codes into `out`.
    void write_codes(std::span<std::uint8_t> out) const;

    /// Exponent a (which 0) or b (which 1) of qudit q of word i.
    std::uint8_t exponent(std::size_t i, unsigned which, std::size_t q) const noexcept {
        return reinterpret_cast<const std::uint8_t*>(row(i) + which * blocks_)[q];
    }
    /// Row-major (size(), 2, qubits()) exponents into `out`.
    void write_exponents(std::span<std::int64_t> out) const;

    /// Whether word i is the identity.
    bool is_identity(std::size_t i) const noexcept;

private:
    std::size_t count_ = 0;
    std::size_t qubits_ = 0;
    std::size_t blocks_ = 0;
    unsigned levels_ = 2;
    std::vector<std::uint64_t> bits_;
};

/// The table's rows in the order `order`.
WordTable permuted(const WordTable& table, std::span<const std::size_t> order);

}  // namespace zolva::pauli
