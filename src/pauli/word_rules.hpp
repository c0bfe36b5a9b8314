// The rules of Pauli words, in one place: product, its phase, commutation. Algorithms use
// them only through QubitRules, so that words over Z_d (qudits: x and z exponents mod d,
// phases powers of e^(iπ/d)) can stand beside it with the same members.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "pauli/word_table.hpp"

namespace zolva::pauli {

struct QubitRules {
    /// Phases are i^k; k is taken mod this.
    static constexpr unsigned phase_order = 4;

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

}  // namespace zolva::pauli
