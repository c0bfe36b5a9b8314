/*
 * Finds the row of a word in a WordTable from its bits, keeping row numbers only and reading the
 * bits back from the table, which must therefore outlive the index. Rows are stored plus one, so 0
 * marks an empty place in both forms: an array addressed by the word itself, or a hash table with
 * linear probing. The constructor picks the form from the expected count, and growth may later
 * turn the hashed form into the direct one, never the reverse.
 */
#include "pauli/word_index.hpp"

#include <algorithm>
#include <bit>
#include <new>

#include "lie_algebra/coefficient_map.hpp"

namespace zolva::pauli {

namespace {

/// Up to 2^26 possible words (13 qubits) are looked up directly once a set holds at least
/// a 1/16 of them: a table of 4 bytes per possible word then costs little beside the set.
constexpr std::size_t direct_bits_limit = 26;

bool direct_worth_it(const WordTable& table, std::size_t expected) {
    // A qudit word's bytes make no dense index.
    const std::size_t qubits = table.qubits();
    if (table.levels() != 2 || 2 * qubits > direct_bits_limit) return false;
    const std::size_t possible = std::size_t{1} << (2 * qubits);
    // The floor of 256 makes sets on up to 6 qubits direct whatever is expected (4^6 = 4096 =
    // 16·256); 7 qubits need 1024 expected words.
    return possible <= 16 * std::max<std::size_t>(expected, 256);
}

}  // namespace

WordIndex::WordIndex(const WordTable& table, std::size_t expected) : table_(&table) {
    if (table.size() >= UINT32_MAX || expected >= UINT32_MAX) throw std::bad_alloc();
    if (direct_worth_it(table, expected)) {
        direct_ = true;
        direct_rows_.assign(std::size_t{1} << (2 * table.qubits()), 0);
        return;
    }
    // A power of two lets a mask replace the remainder; 100 expected words give 256 slots.
    slots_.resize(std::bit_ceil(std::max<std::size_t>(2 * expected, 16)));
}

std::uint64_t WordIndex::hash(const std::uint64_t* bits) const noexcept {
    return detail::keyed_hash(bits, table_->row_length());
}

bool WordIndex::same(std::size_t row, const std::uint64_t* bits) const noexcept {
    const std::uint64_t* r = table_->row(row);
    return std::equal(r, r + table_->row_length(), bits);
}

std::size_t WordIndex::find(const std::uint64_t* bits) const noexcept {
    if (direct_) {
        const std::uint32_t row = direct_rows_[direct_key(bits)];
        return row == 0 ? npos : row - 1;
    }
    const std::uint64_t h = hash(bits);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = slots_.size() - 1;
    // Ends at an empty slot, which exists because insert keeps at least half of them free. The
    // tag, the hash's upper half, spares most reads of the table.
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        const Slot& slot = slots_[s];
        if (slot.row_plus_one == 0) return npos;
        if (slot.tag == tag && same(slot.row_plus_one - 1, bits)) return slot.row_plus_one - 1;
    }
}

// Compares no words: the caller passes only rows already known to be distinct.
void WordIndex::enter_hashed(std::uint64_t h, std::uint32_t row) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = h & mask;
    while (slots_[s].row_plus_one != 0) s = (s + 1) & mask;
    slots_[s] = {static_cast<std::uint32_t>(h >> 32), row + 1};
}

void WordIndex::grow() {
    const std::size_t capacity = 2 * slots_.size();
    std::vector<Slot> old = std::move(slots_);
    // Half the new capacity is the most words it would hold before growing again. On 7 qubits the
    // 513th word fills 1024 slots past half, and 1024 words justify the direct array.
    if (direct_worth_it(*table_, capacity / 2)) {
        direct_ = true;
        direct_rows_.assign(std::size_t{1} << (2 * table_->qubits()), 0);
        for (const Slot& slot : old) {
            if (slot.row_plus_one != 0) {
                direct_rows_[direct_key(table_->row(slot.row_plus_one - 1))] = slot.row_plus_one;
            }
        }
        return;
    }
    slots_.assign(capacity, Slot{});
    for (const Slot& slot : old) {
        if (slot.row_plus_one != 0) {
            enter_hashed(hash(table_->row(slot.row_plus_one - 1)), slot.row_plus_one - 1);
        }
    }
}

// Returns i if the word is new, else the earlier row that holds it, leaving the index unchanged.
// Row i must already be in the table.
std::size_t WordIndex::insert(std::size_t i) {
    if (i >= UINT32_MAX - 1) throw std::bad_alloc();
    const std::uint64_t* bits = table_->row(i);
    const auto row = static_cast<std::uint32_t>(i);
    if (direct_) {
        std::uint32_t& entry = direct_rows_[direct_key(bits)];
        if (entry != 0) return entry - 1;
        entry = row + 1;
        ++count_;
        return i;
    }
    const std::uint64_t h = hash(bits);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        Slot& slot = slots_[s];
        if (slot.row_plus_one == 0) {
            slot = {tag, row + 1};
            break;
        }
        if (slot.tag == tag && same(slot.row_plus_one - 1, bits)) return slot.row_plus_one - 1;
    }
    // The new word is already in its slot, so grow carries it over with the others.
    if (++count_ * 2 > slots_.size()) grow();
    return i;
}

}  // namespace zolva::pauli
