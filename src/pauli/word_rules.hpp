// The rules of Pauli words, in one place: product, its phase, commutation. Algorithms use
// them only through QubitRules and QuditRules (words over Z_d: x and z exponents mod d,
// phases powers of τ = −e^(iπ/d)), which have the same members; with_rules picks one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "pauli/word_table.hpp"

namespace zolva::pauli {

struct QubitRules {
    /// Phases are i^k; k is taken mod this.
    static constexpr unsigned phase_order = 4;
    static constexpr unsigned order() noexcept { return phase_order; }

    /// k − k' for P_a P_b = i^k P_c and P_b P_a = i^k' P_c, mod phase_order (0 or 2).
    static unsigned swap_phase(WordView a, WordView b) noexcept { return commutes(a, b) ? 0 : 2; }

    /// P_a P_b = (−1)^(symplectic form) P_b P_a: they commute iff
    /// popcount(x_a & z_b ^ z_a & x_b) is even.
    static bool commutes(WordView a, WordView b) noexcept {
        std::uint64_t odd = 0;
        for (std::size_t k = 0; k < a.blocks; ++k) odd ^= (a.x[k] & b.z[k]) ^ (a.z[k] & b.x[k]);
        // Only the parity is needed: folding needs no popcount instruction, which the
        // baseline x86-64 lacks.
        return __builtin_parityll(odd) == 0;
    }

    /// Writes the bits of c with P_a P_b = i^k P_c into `out` (x then z, a.blocks each)
    /// and returns k mod 4.
    static unsigned product(WordView a, WordView b, std::uint64_t* out) noexcept {
        unsigned k = 0;
        for (std::size_t i = 0; i < a.blocks; ++i) {
            out[i] = a.x[i] ^ b.x[i];
            out[a.blocks + i] = a.z[i] ^ b.z[i];
            k += phase_term(a.x[i], a.z[i], b.x[i], b.z[i]);
        }
        return k % phase_order;
    }

    /// The bits of c alone.
    static void product_word(WordView a, WordView b, std::uint64_t* out) noexcept {
        for (std::size_t i = 0; i < a.blocks; ++i) {
            out[i] = a.x[i] ^ b.x[i];
            out[a.blocks + i] = a.z[i] ^ b.z[i];
        }
    }

    /// The key of c from the keys of a and b, `length` machine words each, for any key
    /// linear over GF(2) in the bits (as the order keys of word_keys.hpp).
    static void product_key(const std::uint64_t* a, const std::uint64_t* b, std::size_t length,
                            std::uint64_t* out) noexcept {
        for (std::size_t i = 0; i < length; ++i) out[i] = a[i] ^ b[i];
    }

    /// The k of P_a P_b = i^k P_c alone.
    static unsigned product_phase(WordView a, WordView b) noexcept {
        unsigned k = 0;
        for (std::size_t i = 0; i < a.blocks; ++i) k += phase_term(a.x[i], a.z[i], b.x[i], b.z[i]);
        return k % phase_order;
    }

    /// One block's share of k. With P(x, z) = i^(x·z) X^x Z^z on each qubit (so Y = iXZ),
    /// Z^z X^x = (−1)^(x·z) X^x Z^z gives k = |x_a z_a| + |x_b z_b| − |x_c z_c| + 2|z_a x_b|;
    /// unsigned wrap-around keeps k mod 4, as 4 divides 2^32.
    static unsigned phase_term(std::uint64_t ax, std::uint64_t az, std::uint64_t bx,
                               std::uint64_t bz) noexcept {
        return static_cast<unsigned>(std::popcount(ax & az)) +
               static_cast<unsigned>(std::popcount(bx & bz)) -
               static_cast<unsigned>(std::popcount((ax ^ bx) & (az ^ bz))) +
               2U * static_cast<unsigned>(std::popcount(az & bx));
    }
};

/// x mod d for a divisor fixed in advance (2 ... 2^31), without a division for x < 2^32
/// (Lemire, Kaser and Kurz's reduction: the fraction of x/d in 64-bit fixed point, times d).
class Modulus {
public:
    explicit Modulus(unsigned d) noexcept : d_(d), inverse_(UINT64_MAX / d + 1) {}
    unsigned value() const noexcept { return d_; }
    unsigned of(std::uint64_t x) const noexcept {
        if (x >> 32 != 0) return static_cast<unsigned>(x % d_);
        // The high 64 bits of low·d in two halves (d < 2^31 keeps each product in range).
        const std::uint64_t low = inverse_ * x;
        const std::uint64_t high = (low >> 32) * d_ + (((low & 0xFFFFFFFFU) * d_) >> 32);
        return static_cast<unsigned>(high >> 32);
    }

private:
    unsigned d_;
    std::uint64_t inverse_;
};

/// Words on qudits of d levels, 3 <= d <= 256, one byte per exponent (WordTable). Factor
/// q is D(a_q, b_q) = τ^(a_q b_q) X^(a_q) Z^(b_q) with a_q, b_q in 0 ... d−1 and
/// τ = −e^(iπ/d) (τ² = ω = e^(2πi/d)), as tensors::write_weyl writes it ('symmetric').
struct QuditRules {
    Modulus d;
    Modulus turn;  ///< 2d: τ has order 2d for even d, d for odd d; exponents kept mod 2d

    explicit QuditRules(unsigned levels) noexcept : d(levels), turn(2 * levels) {}

    /// Phases are τ^k; k is taken mod this.
    unsigned order() const noexcept { return turn.value(); }

    /// s = b·a' − a·b' mod d, with W_a W_b = ω^s W_b W_a.
    unsigned symplectic(WordView a, WordView b) const noexcept {
        const std::uint8_t* ax = bytes(a.x);
        const std::uint8_t* az = bytes(a.z);
        const std::uint8_t* bx = bytes(b.x);
        const std::uint8_t* bz = bytes(b.z);
        // −a·b' as a·(d − b'): every term non-negative, none above 2·255·256.
        const unsigned levels = d.value();
        std::uint64_t s = 0;
        for (std::size_t q = 0; q < 8 * a.blocks; ++q) {
            s += unsigned{az[q]} * bx[q] + unsigned{ax[q]} * (levels - bz[q]);
        }
        return d.of(s);
    }

    bool commutes(WordView a, WordView b) const noexcept { return symplectic(a, b) == 0; }

    /// k − k' for W_a W_b = τ^k W_c and W_b W_a = τ^k' W_c: 2s mod 2d.
    unsigned swap_phase(WordView a, WordView b) const noexcept { return 2 * symplectic(a, b); }

    /// Writes the exponents of c with W_a W_b = τ^k W_c into `out` (a then b, a.blocks
    /// machine words each) and returns k mod 2d.
    unsigned product(WordView a, WordView b, std::uint64_t* out) const noexcept {
        product_word(a, b, out);
        return product_phase(a, b);
    }

    /// The exponents of c alone.
    void product_word(WordView a, WordView b, std::uint64_t* out) const noexcept {
        const unsigned levels = d.value();
        sum_mod(bytes(a.x), bytes(b.x), reinterpret_cast<std::uint8_t*>(out), 8 * a.blocks, levels);
        sum_mod(bytes(a.z), bytes(b.z), reinterpret_cast<std::uint8_t*>(out + a.blocks),
                8 * a.blocks, levels);
    }

    /// The k of W_a W_b = τ^k W_c alone. X^a Z^b X^a' Z^b' = ω^(b·a') X^(a+a') Z^(b+b'),
    /// and X^d = Z^d = I, so with a'' = a + a' mod d (likewise b''):
    /// k = Σ_q a b + a' b' + 2 b a' − a'' b'' mod 2d. Reducing a'' and b'' first is what
    /// keeps the sign of even d (τ^d = −1) at wrap-around.
    unsigned product_phase(WordView a, WordView b) const noexcept {
        const std::uint8_t* ax = bytes(a.x);
        const std::uint8_t* az = bytes(a.z);
        const std::uint8_t* bx = bytes(b.x);
        const std::uint8_t* bz = bytes(b.z);
        const unsigned levels = d.value();
        const unsigned twice = turn.value();
        std::uint64_t k = 0;
        for (std::size_t q = 0; q < 8 * a.blocks; ++q) {
            const unsigned sx = unsigned{ax[q]} + bx[q];
            const unsigned sz = unsigned{az[q]} + bz[q];
            const unsigned cx = sx >= levels ? sx - levels : sx;
            const unsigned cz = sz >= levels ? sz - levels : sz;
            k += unsigned{ax[q]} * az[q] + unsigned{bx[q]} * bz[q] + 2U * az[q] * bx[q] +
                 cx * (twice - cz);
        }
        return turn.of(k);
    }

private:
    static const std::uint8_t* bytes(const std::uint64_t* mask) noexcept {
        return reinterpret_cast<const std::uint8_t*>(mask);
    }

    static void sum_mod(const std::uint8_t* x, const std::uint8_t* y, std::uint8_t* out,
                        std::size_t count, unsigned levels) noexcept {
        for (std::size_t q = 0; q < count; ++q) {
            const unsigned s = unsigned{x[q]} + y[q];
            out[q] = static_cast<std::uint8_t>(s >= levels ? s - levels : s);
        }
    }
};

/// Calls f with the rules of the table's words: QubitRules for 2 levels, QuditRules else.
template <class F>
decltype(auto) with_rules(const WordTable& table, F&& f) {
    if (table.levels() == 2) return f(QubitRules{});
    return f(QuditRules(table.levels()));
}

}  // namespace zolva::pauli
