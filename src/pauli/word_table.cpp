#include "pauli/word_table.hpp"

#include <algorithm>
#include <array>

#include "lie_algebra/allocation.hpp"

namespace zolva::pauli {

WordTable::WordTable(std::size_t count, std::size_t qubits, unsigned levels)
    : count_(count),
      qubits_(qubits),
      blocks_(levels == 2 ? (qubits + 63) / 64 : (qubits + 7) / 8),
      levels_(levels) {
    bits_.assign(checked_mul(checked_mul(count, blocks_), 2), 0);
}

WordTable WordTable::from_exponents(std::span<const std::uint8_t> exponents, std::size_t count,
                                    std::size_t qudits, unsigned levels) {
    WordTable table(count, qudits, levels);
    for (std::size_t i = 0; i < count; ++i) {
        for (unsigned which = 0; which < 2; ++which) {
            auto* mask = reinterpret_cast<std::uint8_t*>(table.row(i) + which * table.blocks_);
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
                word[q + j] = codes[((x >> j) & 1) | (((z >> j) & 1) << 1)];
            }
        }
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

namespace {

/// Qudit words by their exponents (a_0, b_0, a_1, b_1, ...).
std::vector<std::size_t> qudit_order(const WordTable& table) {
    const std::size_t m = table.size();
    const std::size_t n = table.qubits();
    std::vector<std::uint8_t> key(checked_mul(m, 2 * n));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t q = 0; q < n; ++q) {
            key[i * 2 * n + 2 * q] = table.exponent(i, 0, q);
            key[i * 2 * n + 2 * q + 1] = table.exponent(i, 1, q);
        }
    }
    std::vector<std::size_t> order(m);
    for (std::size_t i = 0; i < m; ++i) order[i] = i;
    const auto at = [&](std::size_t i) { return key.begin() + static_cast<std::ptrdiff_t>(i * 2 * n); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::lexicographical_compare(at(a), at(a + 1), at(b), at(b + 1));
    });
    return order;
}

}  // namespace

std::vector<std::size_t> lexicographic_order(const WordTable& table) {
    if (table.levels() != 2) return qudit_order(table);
    const std::size_t m = table.size();
    const std::size_t keys = (table.qubits() + 31) / 32;
    std::vector<std::size_t> order(m);
    if (keys == 1) {
        // One key a word, at most 2n bits of it: least significant digit first, 8 bits a
        // pass, each pass stable.
        std::vector<std::pair<std::uint64_t, std::size_t>> keyed(m);
        for (std::size_t i = 0; i < m; ++i) keyed[i] = {order_key(table.view(i), 0), i};
        std::vector<std::pair<std::uint64_t, std::size_t>> spare(m);
        // The key's digits sit in its top 2n bits.
        const std::size_t low = 64 - 2 * table.qubits();
        for (std::size_t shift = low; shift < 64; shift += 8) {
            std::array<std::size_t, 257> start{};
            for (const auto& e : keyed) ++start[((e.first >> shift) & 0xFF) + 1];
            for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
            for (const auto& e : keyed) spare[start[(e.first >> shift) & 0xFF]++] = e;
            keyed.swap(spare);
        }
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
    WordTable out(0, table.qubits(), table.levels());
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(table.row(i));
    return out;
}

}  // namespace zolva::pauli
