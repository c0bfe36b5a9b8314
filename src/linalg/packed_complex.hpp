// A complex number as one two-lane vector (real, imaginary), for the hot loops of the
// sparse and monomial methods: a product takes two vector multiplications instead of four
// scalar ones, and every lane rounds exactly as the scalar formula of cmul does.
#pragma once

#include <cstdint>
#include <cstring>

#include "linalg/complex.hpp"

namespace zolva {

using PackedComplex = double __attribute__((vector_size(16)));
using PackedBits = std::uint64_t __attribute__((vector_size(16)));

inline PackedComplex load_packed(const Complex& z) noexcept {
    PackedComplex p;
    std::memcpy(&p, &z, sizeof p);
    return p;
}

inline void store_packed(PackedComplex p, Complex& z) noexcept {
    std::memcpy(static_cast<void*>(&z), &p, sizeof p);
}

inline Complex to_complex(PackedComplex p) noexcept { return {p[0], p[1]}; }

/// cmul(a, b) bit for bit: (ac + (-1)·bd, ad + 1·bc). Multiplying by ±1 is exact and
/// x + (-y) is x - y, so each lane rounds as (ac - bd) and (ad + bc) do.
inline PackedComplex packed_cmul(PackedComplex a, PackedComplex b) noexcept {
    const PackedComplex real_a{a[0], a[0]};
    const PackedComplex imag_a{a[1], a[1]};
    const PackedComplex swapped_b{b[1], b[0]};
    const PackedComplex signs{-1.0, 1.0};
    return real_a * b + signs * (imag_a * swapped_b);
}

/// std::norm bit for bit: re·re + im·im.
inline double squared_magnitude(PackedComplex p) noexcept {
    const PackedComplex squares = p * p;
    return squares[0] + squares[1];
}

/// The bits of each lane but its sign: zero exactly where the lane is ±0.
inline PackedBits magnitude_bits(PackedComplex p) noexcept {
    PackedBits bits;
    std::memcpy(&bits, &p, sizeof bits);
    return bits & PackedBits{~(std::uint64_t{1} << 63), ~(std::uint64_t{1} << 63)};
}

}  // namespace zolva
