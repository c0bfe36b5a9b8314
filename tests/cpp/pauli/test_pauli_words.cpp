// The word rules (product, phase, commutation) against 2 x 2 matrix products qubit by
// qubit, on words of one to three machine words per mask; the word index through
// growth, the switch to direct lookups and many colliding buckets; the order of
// tensors.pauli_words; order keys back to words and codes, and products as their XOR.
#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "checks.hpp"
#include "pauli/lie_closure.hpp"
#include "pauli/word_index.hpp"
#include "pauli/word_keys.hpp"
#include "pauli/word_products.hpp"
#include "pauli/word_rules.hpp"
#include "pauli/word_table.hpp"

using namespace zolva;
using namespace zolva::pauli;
using namespace zolva::testing;

namespace {

using C = std::complex<double>;
using M2 = std::array<C, 4>;

const std::array<M2, 4> factors = {M2{1, 0, 0, 1}, M2{0, 1, 1, 0}, M2{0, C(0, -1), C(0, 1), 0},
                                   M2{1, 0, 0, -1}};

M2 mul(const M2& a, const M2& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

/// The phase p with a = p·b for two matrices of one support, or 0.
C ratio(const M2& a, const M2& b) {
    for (int k = 0; k < 4; ++k) {
        if (b[k] != C(0)) return a[k] / b[k];
    }
    return 0;
}

std::vector<std::uint8_t> random_codes(std::mt19937_64& rng, std::size_t count, std::size_t n) {
    std::vector<std::uint8_t> codes(count * n);
    for (auto& c : codes) c = static_cast<std::uint8_t>(rng() % 4);
    return codes;
}

void test_rules_match_matrices(std::size_t n) {
    std::mt19937_64 rng(n);
    const std::size_t count = 200;
    const WordTable a = WordTable::from_codes(random_codes(rng, count, n), count, n);
    const WordTable b = WordTable::from_codes(random_codes(rng, count, n), count, n);
    std::vector<std::uint64_t> out(a.row_length());
    for (std::size_t i = 0; i < count; ++i) {
        // Qubit by qubit: P_a P_b = prod_q (a_q b_q), each a phase times a factor.
        C phase = 1;
        bool commute = true;
        std::vector<std::uint8_t> want(n);
        for (std::size_t q = 0; q < n; ++q) {
            const M2 ab = mul(factors[a.code(i, q)], factors[b.code(i, q)]);
            const M2 ba = mul(factors[b.code(i, q)], factors[a.code(i, q)]);
            if (ab != ba) commute = !commute;
            for (std::uint8_t c = 0; c < 4; ++c) {
                const C r = ratio(ab, factors[c]);
                if (r != C(0) && mul(factors[c], M2{r, 0, 0, r}) == ab) {
                    want[q] = c;
                    phase *= r;
                    break;
                }
            }
        }
        const unsigned k = QubitRules::product(a.view(i), b.view(i), out.data());
        WordTable got(0, n);
        got.push_back(out.data());
        bool same_word = true;
        for (std::size_t q = 0; q < n; ++q) same_word &= got.code(0, q) == want[q];
        expect(same_word, "product word, n = " + std::to_string(n) + ", row " + std::to_string(i));
        expect(phase_value(k) == phase, "product phase, n = " + std::to_string(n));
        expect(QubitRules::product_phase(a.view(i), b.view(i)) == k, "product_phase");
        expect(QubitRules::commutes(a.view(i), b.view(i)) == commute,
               "commutation, n = " + std::to_string(n) + ", row " + std::to_string(i));
    }
}

void test_index_through_growth(std::size_t n) {
    std::mt19937_64 rng(100 + n);
    const std::size_t count = 5000;
    const WordTable words = WordTable::from_codes(random_codes(rng, count, n), count, n);
    WordTable table(0, n);
    WordIndex index(table, 1);  // grows many times; switches to direct lookups if it may
    std::vector<std::size_t> first(count);
    for (std::size_t i = 0; i < count; ++i) {
        table.push_back(words.row(i));
        const std::size_t row = index.insert(table.size() - 1);
        if (row != table.size() - 1) table.pop_back();
        first[i] = row;
    }
    for (std::size_t i = 0; i < count; ++i) {
        expect(index.find(words.row(i)) == first[i], "find after growth, n = " + std::to_string(n));
        const WordView w = table.view(first[i]);
        bool same = true;
        for (std::size_t b = 0; b < w.blocks; ++b) {
            same &= w.x[b] == words.view(i).x[b] && w.z[b] == words.view(i).z[b];
        }
        expect(same, "the row found holds the word");
    }
    // Words of another draw that no row holds are absent.
    const WordTable others = WordTable::from_codes(random_codes(rng, 200, n), 200, n);
    for (std::size_t i = 0; i < others.size(); ++i) {
        bool held = false;
        for (std::size_t r = 0; r < table.size() && !held; ++r) {
            held = std::equal(table.row(r), table.row(r) + table.row_length(), others.row(i));
        }
        const std::size_t found = index.find(others.row(i));
        expect(held ? found != WordIndex::npos : found == WordIndex::npos,
               "absent words are not found, n = " + std::to_string(n));
    }
}

void test_order_of_pauli_words() {
    // All 4^3 words, shuffled, sort back into the order of their base-4 codes.
    const std::size_t n = 3;
    std::vector<std::uint8_t> codes;
    for (std::size_t w = 0; w < 64; ++w) {
        for (std::size_t q = 0; q < n; ++q) codes.push_back((w >> (2 * (n - 1 - q))) & 3);
    }
    const WordTable sorted = WordTable::from_codes(codes, 64, n);
    std::vector<std::size_t> shuffle(64);
    for (std::size_t i = 0; i < 64; ++i) shuffle[i] = (i * 37) % 64;
    const WordTable mixed = permuted(sorted, shuffle);
    const std::vector<std::size_t> order = lexicographic_order(mixed);
    for (std::size_t i = 0; i < 64; ++i) expect(shuffle[order[i]] == i, "sorted position");
    // Many qubits: the first qubit decides, then the next.
    for (std::size_t m : {40, 70, 130}) {
        std::vector<std::uint8_t> two(2 * m, 0);
        two[m - 1] = 3;      // word 0: I...IZ
        two[m] = 1;          // word 1: XI...I
        const WordTable t = WordTable::from_codes(two, 2, m);
        const auto o = lexicographic_order(t);
        expect(o[0] == 0 && o[1] == 1, "order on " + std::to_string(m) + " qubits");
    }
}

void test_keys(std::size_t n) {
    // A key gives back its word and its codes, and the product's key is the XOR of the
    // factors' keys, on words that cross 32- and 64-qubit boundaries.
    std::mt19937_64 rng(200 + n);
    const std::size_t count = 200;
    const std::vector<std::uint8_t> codes = random_codes(rng, count, n);
    const WordTable a = WordTable::from_codes(codes, count, n);
    const WordTable b = WordTable::from_codes(random_codes(rng, count, n), count, n);
    const std::size_t length = key_length(n);
    std::vector<std::uint64_t> ka(length), kb(length), kc(length), bits(a.row_length());
    std::vector<std::uint64_t> product(a.row_length());
    std::vector<std::uint8_t> back(n);
    const std::string at = ", n = " + std::to_string(n);
    for (std::size_t i = 0; i < count; ++i) {
        write_key(a.view(i), n, ka.data());
        write_word(ka.data(), n, a.blocks(), bits.data());
        expect(std::equal(bits.begin(), bits.end(), a.row(i)), "word of a key" + at);
        write_codes(ka.data(), n, back.data());
        expect(std::equal(back.begin(), back.end(), codes.begin() + i * n), "codes of a key" + at);
        write_key(b.view(i), n, kb.data());
        QubitRules::product_word(a.view(i), b.view(i), product.data());
        const WordView c{product.data(), product.data() + a.blocks(), a.blocks()};
        write_key(c, n, kc.data());
        bool xor_is_product = true;
        for (std::size_t t = 0; t < length; ++t) xor_is_product &= kc[t] == (ka[t] ^ kb[t]);
        expect(xor_is_product, "key of a product" + at);
    }
}

}  // namespace

int main() {
    for (std::size_t n : {1, 2, 5, 31, 32, 63, 64, 65, 128, 150}) test_rules_match_matrices(n);
    for (std::size_t n : {3, 7, 12, 14, 40, 64, 100}) test_index_through_growth(n);
    test_order_of_pauli_words();
    for (std::size_t n : {1, 3, 31, 32, 33, 64, 65, 97, 150}) test_keys(n);
    if (failures) std::fprintf(stderr, "%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
