#include "pauli/word_table.hpp"

#include <algorithm>
#include <array>

#include "lie_algebra/allocation.hpp"

namespace zolva::pauli {

WordTable::WordTable(std::size_t count, std::size_t qubits)
    : count_(count), qubits_(qubits), blocks_((qubits + 63) / 64) {
    bits_.assign(checked_mul(checked_mul(count, blocks_), 2), 0);
}

WordTable WordTable::from_codes(std::span<const std::uint8_t> codes, std::size_t count,
                                std::size_t qubits) {
    WordTable table(count, qubits);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t* x = table.row(i);
        std::uint64_t* z = x + table.blocks_;
        const std::uint8_t* word = codes.data() + i * qubits;
        for (std::size_t q = 0; q < qubits; ++q) {
            const std::uint64_t bit = std::uint64_t{1} << (q % 64);
            if (x_of(word[q])) x[q / 64] |= bit;
            if (z_of(word[q])) z[q / 64] |= bit;
        }
    }
    return table;
}

void WordTable::push_back(const std::uint64_t* bits) {
    bits_.insert(bits_.end(), bits, bits + 2 * blocks_);
    ++count_;
}

void WordTable::write_codes(std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < count_; ++i) {
        std::uint8_t* word = out.data() + i * qubits_;
        for (std::size_t q = 0; q < qubits_; ++q) word[q] = code(i, q);
    }
}

bool WordTable::is_identity(std::size_t i) const noexcept {
    const std::uint64_t* r = row(i);
    return std::all_of(r, r + 2 * blocks_, [](std::uint64_t b) { return b == 0; });
}

namespace {

std::uint64_t reversed32(std::uint64_t v) noexcept {
    v = ((v >> 1) & 0x55555555U) | ((v & 0x55555555U) << 1);
    v = ((v >> 2) & 0x33333333U) | ((v & 0x33333333U) << 2);
    v = ((v >> 4) & 0x0F0F0F0FU) | ((v & 0x0F0F0F0FU) << 4);
    v = ((v >> 8) & 0x00FF00FFU) | ((v & 0x00FF00FFU) << 8);
    return ((v >> 16) & 0xFFFFU) | ((v & 0xFFFFU) << 16);
}

/// Bit b of a 32-bit value to bit 2b.
std::uint64_t spread32(std::uint64_t v) noexcept {
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFULL;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFULL;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    v = (v | (v << 2)) & 0x3333333333333333ULL;
    return (v | (v << 1)) & 0x5555555555555555ULL;
}

/// Qubits 32t ... 32t + 31 of a word as base-4 digits of its code, the first qubit most
/// significant: the code's high bit is z, its low bit x ^ z (I 00, X 01, Y 10, Z 11).
std::uint64_t order_key(WordView w, std::size_t t) noexcept {
    const std::uint64_t x = (w.x[t / 2] >> (32 * (t % 2))) & 0xFFFFFFFFU;
    const std::uint64_t z = (w.z[t / 2] >> (32 * (t % 2))) & 0xFFFFFFFFU;
    return (spread32(reversed32(z)) << 1) | spread32(reversed32(x ^ z));
}

}  // namespace

std::vector<std::size_t> lexicographic_order(const WordTable& table) {
    const std::size_t m = table.size();
    const std::size_t keys = (table.qubits() + 31) / 32;
    std::vector<std::size_t> order(m);
    if (keys == 1) {
        // One key a word: sort (key, index) pairs, which keeps the keys beside the indices.
        std::vector<std::pair<std::uint64_t, std::size_t>> keyed(m);
        for (std::size_t i = 0; i < m; ++i) keyed[i] = {order_key(table.view(i), 0), i};
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < m; ++i) order[i] = keyed[i].second;
        return order;
    }
    std::vector<std::uint64_t> key(checked_mul(m, keys));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t t = 0; t < keys; ++t) key[i * keys + t] = order_key(table.view(i), t);
    }
    for (std::size_t i = 0; i < m; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::lexicographical_compare(key.begin() + a * keys, key.begin() + (a + 1) * keys,
                                            key.begin() + b * keys, key.begin() + (b + 1) * keys);
    });
    return order;
}

WordTable permuted(const WordTable& table, std::span<const std::size_t> order) {
    WordTable out(0, table.qubits());
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(table.row(i));
    return out;
}

}  // namespace zolva::pauli
