/*
 * Turns Pauli words from bit masks, where qubit 0 is the lowest bit, into keys whose first qubit
 * is the most significant digit, and back again. With the digits in that order, comparing keys as
 * unsigned integers, word by word, compares the labels. lexicographic_order writes one key per
 * table row and hands them to key_order, which returns row indices and moves no data; qudit tables
 * take a separate path that compares exponent bytes. Each reader of a key counts its digits from
 * the top bit down, so a change to the digit layout has to reach all of them.
 */
#include "pauli/word_keys.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/allocation.hpp"

namespace zolva::pauli {

namespace {

// Swaps neighbouring bits, then pairs, nibbles, bytes and halves, so bit b ends at 31 − b: 1
// becomes 0x80000000. The first masks drop whatever lies above bit 31.
std::uint64_t reversed32(std::uint64_t v) noexcept {
    v = ((v >> 1) & 0x55555555U) | ((v & 0x55555555U) << 1);
    v = ((v >> 2) & 0x33333333U) | ((v & 0x33333333U) << 2);
    v = ((v >> 4) & 0x0F0F0F0FU) | ((v & 0x0F0F0F0FU) << 4);
    v = ((v >> 8) & 0x00FF00FFU) | ((v & 0x00FF00FFU) << 8);
    return ((v >> 16) & 0xFFFFU) | ((v & 0xFFFFU) << 16);
}

/// Bit b of a 32-bit value to bit 2b.
std::uint64_t spread32(std::uint64_t v) noexcept {
    // Each step moves the upper half of every group away from the lower half, so 0b11 ends as
    // 0b101. The input must be below 2^32, since higher bits would be mixed into the result.
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFULL;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFULL;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0FULL;
    v = (v | (v << 2)) & 0x3333333333333333ULL;
    return (v | (v << 1)) & 0x5555555555555555ULL;
}

/// Bit 2b to bit b: the inverse of spread32.
std::uint64_t gathered32(std::uint64_t v) noexcept {
    // Dropping the odd bits first lets write_word pass a whole key and get only the low bit of
    // each digit.
    v &= 0x5555555555555555ULL;
    v = (v | (v >> 1)) & 0x3333333333333333ULL;
    v = (v | (v >> 2)) & 0x0F0F0F0F0F0F0F0FULL;
    v = (v | (v >> 4)) & 0x00FF00FF00FF00FFULL;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFULL;
    return (v | (v >> 16)) & 0xFFFFFFFFULL;
}

/// Qubits 32t ... 32t + 31 as digits: a code's high bit is z, its low bit x ^ z
/// (I 00, X 01, Y 10, Z 11), so that the digits are the codes.
std::uint64_t key_part(WordView w, std::size_t t) noexcept {
    // Two key parts share one 64-bit block: t = 3 reads the upper half of block 1, qubits 96 to
    // 127.
    const std::uint64_t x = (w.x[t / 2] >> (32 * (t % 2))) & 0xFFFFFFFFU;
    const std::uint64_t z = (w.z[t / 2] >> (32 * (t % 2))) & 0xFFFFFFFFU;
    // The reversal brings qubit 32t to the top digit. A Y there has x = z = 1, so z sets bit 63
    // and x ^ z leaves bit 62 clear, giving digit 2.
    return (spread32(reversed32(z)) << 1) | spread32(reversed32(x ^ z));
}

/// The codes of the four digits of each byte, the most significant first.
constexpr std::array<std::array<std::uint8_t, 4>, 256> byte_codes = [] {
    std::array<std::array<std::uint8_t, 4>, 256> t{};
    for (std::size_t v = 0; v < 256; ++v) {
        for (std::size_t d = 0; d < 4; ++d) {
            // For v = 0x1B, binary 00 01 10 11, the entry is {0, 1, 2, 3}.
            t[v][d] = static_cast<std::uint8_t>((v >> (6 - 2 * d)) & 3);
        }
    }
    return t;
}();

}  // namespace

void write_key(WordView w, std::size_t qubits, std::uint64_t* out) noexcept {
    // Unused low digits of the last part come out zero only if the word's bits past the last qubit
    // are zero; key_order's one-word sort skips those digits.
    for (std::size_t t = 0; t < key_length(qubits); ++t) out[t] = key_part(w, t);
}

void write_word(const std::uint64_t* key, std::size_t qubits, std::size_t blocks,
                std::uint64_t* out) noexcept {
    // Cleared first because the loop ORs two halves into each block, and with an odd key length
    // the last upper half gets nothing.
    std::fill(out, out + 2 * blocks, 0);
    for (std::size_t t = 0; t < key_length(qubits); ++t) {
        const std::uint64_t z = reversed32(gathered32(key[t] >> 1));
        // The low digit bits hold x ^ z, so another XOR with z leaves x.
        const std::uint64_t x = reversed32(gathered32(key[t])) ^ z;
        out[t / 2] |= x << (32 * (t % 2));
        out[blocks + t / 2] |= z << (32 * (t % 2));
    }
}

void write_codes(const std::uint64_t* key, std::size_t qubits, std::uint8_t* out) noexcept {
    std::size_t q = 0;
    for (; q + 4 <= qubits; q += 4) {
        // As q is a multiple of 4, the four digits lie within one key word and the shift runs from
        // 56 down to 0; q = 4 gives 48.
        const std::size_t v = (key[q / 32] >> (56 - 2 * (q % 32))) & 0xFF;
        std::memcpy(out + q, byte_codes[v].data(), 4);
    }
    for (; q < qubits; ++q) {
        // The last one to three qubits go singly, so nothing is written past out[qubits − 1].
        out[q] = static_cast<std::uint8_t>((key[q / 32] >> (62 - 2 * (q % 32))) & 3);
    }
}

std::vector<std::size_t> key_order(const std::uint64_t* keys, std::size_t count,
                                   std::size_t stride, std::size_t qubits) {
    std::vector<std::size_t> order(count);
    const std::size_t length = key_length(qubits);
    if (length == 1) {
        // Least significant digit first, 8 bits a pass, each pass stable; the key's
        // digits sit in its top 2n bits.
        std::vector<std::pair<std::uint64_t, std::size_t>> keyed(count);
        // Each key travels with its index, so the passes read memory in sequence whatever the
        // stride.
        for (std::size_t i = 0; i < count; ++i) keyed[i] = {keys[i * stride], i};
        std::vector<std::pair<std::uint64_t, std::size_t>> spare(count);
        // Five qubits fill the top 10 bits: the passes run at shifts 54 and 62, and the second
        // sees just the two bits left.
        for (std::size_t shift = 64 - 2 * qubits; shift < 64; shift += 8) {
            std::array<std::size_t, 257> start{};
            // Counting one place to the right makes the running sums below turn start[d] into the
            // number of keys with a smaller digit, which is where digit d begins.
            for (const auto& e : keyed) ++start[((e.first >> shift) & 0xFF) + 1];
            for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
            for (const auto& e : keyed) spare[start[(e.first >> shift) & 0xFF]++] = e;
            // After the swap keyed holds the latest pass, so the result is there for an odd or
            // even number of passes.
            keyed.swap(spare);
        }
        for (std::size_t i = 0; i < count; ++i) order[i] = keyed[i].second;
        return order;
    }
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::uint64_t* ka = keys + a * stride;
        const std::uint64_t* kb = keys + b * stride;
        // The first part decides for most pairs.
        if (ka[0] != kb[0]) return ka[0] < kb[0];
        // Reached only when the first parts are equal, so the comparison starts at the second.
        return std::lexicographical_compare(ka + 1, ka + length, kb + 1, kb + length);
    });
    return order;
}

void KeyedWords::write_codes(std::span<std::uint8_t> out) const noexcept {
    for (std::size_t i = 0; i < size(); ++i) {
        // The qualifier is needed: inside the class the member's name hides the free function.
        pauli::write_codes(key(i), qubits_, out.data() + i * qubits_);
    }
}

namespace {

/// Qudit words by their exponents (a_0, b_0, a_1, b_1, ...).
std::vector<std::size_t> qudit_order(const WordTable& table) {
    const std::size_t m = table.size();
    const std::size_t n = table.qubits();
    std::vector<std::uint8_t> key(checked_mul(m, 2 * n));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t q = 0; q < n; ++q) {
            // a_q goes before b_q and each takes one byte, so comparing the bytes compares the
            // exponents in the documented order.
            key[i * 2 * n + 2 * q] = table.exponent(i, 0, q);
            key[i * 2 * n + 2 * q + 1] = table.exponent(i, 1, q);
        }
    }
    std::vector<std::size_t> order(m);
    for (std::size_t i = 0; i < m; ++i) order[i] = i;
    const auto at = [&](std::size_t i) {
        return key.begin() + static_cast<std::ptrdiff_t>(i * 2 * n);
    };
    // Stable, so equal words keep their table order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::lexicographical_compare(at(a), at(a + 1), at(b), at(b + 1));
    });
    return order;
}

}  // namespace

std::vector<std::size_t> lexicographic_order(const WordTable& table) {
    if (table.levels() != 2) return qudit_order(table);
    const std::size_t length = key_length(table.qubits());
    std::vector<std::uint64_t> keys(checked_mul(table.size(), length));
    for (std::size_t i = 0; i < table.size(); ++i) {
        write_key(table.view(i), table.qubits(), keys.data() + i * length);
    }
    return key_order(keys.data(), table.size(), length, table.qubits());
}

}  // namespace zolva::pauli
