// Where each word of a table lies: its row, found from its bits. Words come from the
// caller (or are products of them), so the hash is the process's keyed SipHash; few
// qubits are looked up directly, by their bits as an index, without hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pauli/word_table.hpp"

namespace zolva::pauli {

class WordIndex {
public:
    static constexpr std::size_t npos = SIZE_MAX;

    /// An empty index over rows of `table` (which must outlive it), sized for about
    /// `expected` words.
    WordIndex(const WordTable& table, std::size_t expected);

    /// The row holding `bits` (row_length() machine words), or npos.
    std::size_t find(const std::uint64_t* bits) const noexcept;

    /// Enters row i of the table unless its word is there already; returns the row that
    /// holds the word.
    std::size_t insert(std::size_t i);

private:
    std::uint64_t hash(const std::uint64_t* bits) const noexcept;
    std::uint64_t direct_key(const std::uint64_t* bits) const noexcept {
        return bits[0] | (bits[1] << table_->qubits());
    }
    bool same(std::size_t row, const std::uint64_t* bits) const noexcept;
    void grow();
    void enter_hashed(std::uint64_t h, std::uint32_t row);

    /// A slot: 0 empty, else row + 1; the hash's high half beside it spares most row reads.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t row_plus_one = 0;
    };

    const WordTable* table_;
    std::size_t count_ = 0;
    bool direct_ = false;
    std::vector<std::uint32_t> direct_rows_;  ///< by direct_key: row + 1, or 0
    std::vector<Slot> slots_;                 ///< a power of two, at most half full
};

}  // namespace zolva::pauli
