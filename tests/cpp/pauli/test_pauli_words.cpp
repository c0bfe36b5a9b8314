// The word rules (product, phase, commutation) against 2 x 2 matrix products qubit by
// qubit, on words of one to three machine words per mask; the qudit rules against
// products of d x d monomial matrices in exact exponents, across byte-block boundaries;
// the reduction mod d; the word index through growth, the switch to direct lookups and
// many colliding buckets; the orders of tensors.pauli_words and of qudit words; order
// keys back to words and codes, and products as their XOR.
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

void test_modulus() {
    std::mt19937_64 rng(9);
    for (unsigned d = 2; d <= 2 * max_levels; ++d) {
        const Modulus mod(d);
        for (std::uint64_t x : {std::uint64_t{0}, std::uint64_t{d - 1}, std::uint64_t{d},
                                std::uint64_t{0xFFFFFFFF}, std::uint64_t{0x100000000},
                                std::uint64_t{UINT64_MAX}}) {
            expect(mod.of(x) == x % d, "x mod " + std::to_string(d) + " at an edge");
        }
        for (int t = 0; t < 2000; ++t) {
            const std::uint64_t x = rng() >> (rng() % 64);
            expect(mod.of(x) == x % d, "x mod " + std::to_string(d));
        }
    }
}

/// D(a, b) in exact exponents: column c holds e^(iπ·j/d) at row c + a mod d with
/// j = (d+1)ab + 2bc mod 2d.
unsigned weyl_exponent(unsigned d, unsigned a, unsigned b, unsigned c) {
    return ((d + 1) * a * b + 2 * b * c) % (2 * d);
}

void test_qudit_rules_match_monomial_products(unsigned d, std::size_t n) {
    std::mt19937_64 rng(d * 1000 + n);
    const std::size_t count = 100;
    std::vector<std::uint8_t> ea(count * 2 * n), eb(count * 2 * n);
    for (auto& e : ea) e = static_cast<std::uint8_t>(rng() % d);
    for (auto& e : eb) e = static_cast<std::uint8_t>(rng() % d);
    const WordTable a = WordTable::from_exponents(ea, count, n, d);
    const WordTable b = WordTable::from_exponents(eb, count, n, d);
    const QuditRules rules(d);
    std::vector<std::uint64_t> out(a.row_length());
    const std::string at = "d = " + std::to_string(d) + ", n = " + std::to_string(n);
    for (std::size_t i = 0; i < count; ++i) {
        // Column 0 of each factor decides the phase: D1 D2 sends |0> to
        // e^(iπ(j2(0) + j1(a2))/d) |a1 + a2>, and D(a'', b'') sends it there with j3(0).
        unsigned ab = 0;
        unsigned ba = 0;
        bool word_ok = true;
        const unsigned k = rules.product(a.view(i), b.view(i), out.data());
        WordTable c(0, n, d);
        c.push_back(out.data());
        for (std::size_t q = 0; q < n; ++q) {
            const unsigned a1 = a.exponent(i, 0, q), b1 = a.exponent(i, 1, q);
            const unsigned a2 = b.exponent(i, 0, q), b2 = b.exponent(i, 1, q);
            const unsigned a3 = (a1 + a2) % d, b3 = (b1 + b2) % d;
            word_ok &= c.exponent(0, 0, q) == a3 && c.exponent(0, 1, q) == b3;
            const unsigned j3 = weyl_exponent(d, a3, b3, 0);
            ab += weyl_exponent(d, a2, b2, 0) + weyl_exponent(d, a1, b1, a2) + 2 * d - j3;
            ba += weyl_exponent(d, a1, b1, 0) + weyl_exponent(d, a2, b2, a1) + 2 * d - j3;
        }
        expect(word_ok, "qudit product word, " + at);
        expect((d + 1) * k % (2 * d) == ab % (2 * d), "qudit product phase, " + at);
        expect(rules.product_phase(a.view(i), b.view(i)) == k, "qudit product_phase, " + at);
        expect(rules.commutes(a.view(i), b.view(i)) == (ab % (2 * d) == ba % (2 * d)),
               "qudit commutation, " + at);
        expect((d + 1) * rules.swap_phase(a.view(i), b.view(i)) % (2 * d) ==
                   (ab + 2 * d - ba % (2 * d)) % (2 * d),
               "qudit swap phase, " + at);
    }
}

void test_qudit_order_and_index() {
    // All 3^4 words of two qutrits, shuffled, sort back into the order of their index.
    const unsigned d = 3;
    std::vector<std::uint8_t> e;
    for (unsigned w = 0; w < 81; ++w) {
        const unsigned a0 = w / 27, b0 = w / 9 % 3, a1 = w / 3 % 3, b1 = w % 3;
        e.insert(e.end(), {static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1),
                           static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1)});
    }
    const WordTable sorted = WordTable::from_exponents(e, 81, 2, d);
    std::vector<std::size_t> shuffle(81);
    for (std::size_t i = 0; i < 81; ++i) shuffle[i] = (i * 29) % 81;
    const WordTable mixed = permuted(sorted, shuffle);
    expect(mixed.levels() == d, "permuted keeps the levels");
    const std::vector<std::size_t> order = lexicographic_order(mixed);
    for (std::size_t i = 0; i < 81; ++i) expect(shuffle[order[i]] == i, "qudit sorted position");
    WordIndex index(mixed, 1);
    for (std::size_t i = 0; i < 81; ++i) expect(index.insert(i) == i, "distinct qudit words");
    // Qudit words are hashed (their bytes make no dense index), and found by them.
    for (std::size_t p = 0; p < 81; ++p) expect(index.find(sorted.row(shuffle[p])) == p, "qudit word found");
}

}  // namespace

int main() {
    test_modulus();
    for (unsigned d : {3U, 4U, 6U, 7U, 16U, 255U, 256U}) {
        for (std::size_t n : {1, 7, 8, 9, 17, 40}) test_qudit_rules_match_monomial_products(d, n);
    }
    test_qudit_order_and_index();
    for (std::size_t n : {1, 2, 5, 31, 32, 63, 64, 65, 128, 150}) test_rules_match_matrices(n);
    for (std::size_t n : {3, 7, 12, 14, 40, 64, 100}) test_index_through_growth(n);
    test_order_of_pauli_words();
    for (std::size_t n : {1, 3, 31, 32, 33, 64, 65, 97, 150}) test_keys(n);
    if (failures) std::fprintf(stderr, "%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
