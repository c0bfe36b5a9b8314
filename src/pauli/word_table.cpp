/*
 * Keeps a set of words in one flat array of 64-bit machine words, each row holding its x mask and
 * then its z mask. Two levels take one bit per qubit; more levels take one byte per exponent in
 * the same layout, so rows can be copied and tested for identity without knowing the kind. Space
 * past the last qubit must stay zero, because the identity test, the order keys and the qudit
 * rules read whole blocks.
 */
#include "pauli/word_table.hpp"

#include <algorithm>
#include <array>

#include "base/allocation.hpp"

namespace zolva::pauli {

WordTable::WordTable(std::size_t count, std::size_t qubits, unsigned levels)
    : count_(count),
      qubits_(qubits),
      blocks_(levels == 2 ? (qubits + 63) / 64 : (qubits + 7) / 8),
      levels_(levels) {
    // The zero fill also clears the padding, which from_exponents never writes: 9 qudits take two
    // blocks per mask, leaving 7 spare bytes.
    bits_.assign(checked_mul(checked_mul(count, blocks_), 2), 0);
}

WordTable WordTable::from_exponents(std::span<const std::uint8_t> exponents, std::size_t count,
                                    std::size_t qudits, unsigned levels) {
    WordTable table(count, qudits, levels);
    for (std::size_t i = 0; i < count; ++i) {
        for (unsigned which = 0; which < 2; ++which) {
            auto* mask = reinterpret_cast<std::uint8_t*>(table.row(i) + which * table.blocks_);
            // Exponents are copied as given. They must already be below `levels`, since the qudit
            // rules reduce a sum by at most one subtraction.
            std::copy_n(exponents.data() + (2 * i + which) * qudits, qudits, mask);
        }
    }
    return table;
}

void WordTable::write_exponents(std::span<std::int64_t> out) const {
    for (std::size_t i = 0; i < count_; ++i) {
        for (unsigned which = 0; which < 2; ++which) {
            std::int64_t* to = out.data() + (2 * i + which) * qubits_;
            for (std::size_t q = 0; q < qubits_; ++q) to[q] = exponent(i, which, q);
        }
    }
}

WordTable WordTable::from_codes(std::span<const std::uint8_t> codes, std::size_t count,
                                std::size_t qubits) {
    WordTable table(count, qubits);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t* x = table.row(i);
        std::uint64_t* z = x + table.blocks_;
        const std::uint8_t* word = codes.data() + i * qubits;
        for (std::size_t q = 0; q < qubits; q += 64) {
            // The last block may be partial: with 70 qubits it takes 6, and its upper bits stay
            // zero.
            const std::size_t stop = std::min<std::size_t>(64, qubits - q);
            std::uint64_t xs = 0;
            std::uint64_t zs = 0;
            for (std::size_t j = 0; j < stop; ++j) {
                xs |= std::uint64_t{x_of(word[q + j])} << j;
                zs |= std::uint64_t{z_of(word[q + j])} << j;
            }
            x[q / 64] = xs;
            z[q / 64] = zs;
        }
    }
    return table;
}

void WordTable::push_back(const std::uint64_t* bits) {
    // `bits` must not point into this table, as vector::insert does not allow a source range
    // within itself.
    bits_.insert(bits_.end(), bits, bits + 2 * blocks_);
    ++count_;
}

void WordTable::write_codes(std::span<std::uint8_t> out) const {
    // By the bits x | z << 1.
    constexpr std::array<std::uint8_t, 4> codes = {0, 1, 3, 2};
    for (std::size_t i = 0; i < count_; ++i) {
        std::uint8_t* word = out.data() + i * qubits_;
        const WordView w = view(i);
        for (std::size_t q = 0; q < qubits_; q += 64) {
            const std::uint64_t x = w.x[q / 64];
            const std::uint64_t z = w.z[q / 64];
            const std::size_t stop = std::min<std::size_t>(64, qubits_ - q);
            for (std::size_t j = 0; j < stop; ++j) {
                // Index 3, both bits set, is Y with code 2, and index 2, z alone, is Z with code
                // 3; the table swaps these two.
                word[q + j] = codes[((x >> j) & 1) | (((z >> j) & 1) << 1)];
            }
        }
    }
}

bool WordTable::is_identity(std::size_t i) const noexcept {
    const std::uint64_t* r = row(i);
    return std::all_of(r, r + 2 * blocks_, [](std::uint64_t b) { return b == 0; });
}

// Row k of the result is row order[k] of `table`, so `order` may repeat rows or leave some out.
WordTable permuted(const WordTable& table, std::span<const std::size_t> order) {
    WordTable out(0, table.qubits(), table.levels());
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(table.row(i));
    return out;
}

}  // namespace zolva::pauli
