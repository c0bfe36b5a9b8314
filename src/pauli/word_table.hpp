// A set of Pauli words as bits: per word, n x bits then n z bits, packed 64 to a machine
// word, all words one after another in one contiguous table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zolva::pauli {

/// A word's bits inside a table: x then z, `blocks` machine words each. Qubit q is bit
/// q % 64 of block q / 64; bits past the last qubit are zero.
struct WordView {
    const std::uint64_t* x = nullptr;
    const std::uint64_t* z = nullptr;
    std::size_t blocks = 0;
};

/// Codes per qubit, as the Python side sees them: 0 = I, 1 = X, 2 = Y, 3 = Z.
inline constexpr std::uint8_t code_of(bool x, bool z) noexcept {
    return static_cast<std::uint8_t>(x ? (z ? 2 : 1) : (z ? 3 : 0));
}
inline constexpr bool x_of(std::uint8_t code) noexcept { return code == 1 || code == 2; }
inline constexpr bool z_of(std::uint8_t code) noexcept { return code == 2 || code == 3; }

class WordTable {
public:
    WordTable() = default;
    /// `count` identity words on `qubits` qubits.
    WordTable(std::size_t count, std::size_t qubits);

    /// Row-major (count, qubits) codes, each 0 ... 3 (checked by whoever read them).
    static WordTable from_codes(std::span<const std::uint8_t> codes, std::size_t count,
                                std::size_t qubits);

    std::size_t size() const noexcept { return count_; }
    std::size_t qubits() const noexcept { return qubits_; }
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

    /// Whether word i is the identity.
    bool is_identity(std::size_t i) const noexcept;

private:
    std::size_t count_ = 0;
    std::size_t qubits_ = 0;
    std::size_t blocks_ = 0;
    std::vector<std::uint64_t> bits_;
};

/// The table's rows in the order `order`.
WordTable permuted(const WordTable& table, std::span<const std::size_t> order);

}  // namespace zolva::pauli
