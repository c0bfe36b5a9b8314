// The two-lane complex product and squared magnitude round exactly as the scalar formulas
// they stand in for: results of the monomial path depend on it to the bit.
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "checks.hpp"
#include "linalg/packed_complex.hpp"

using namespace zolva;
using namespace zolva::testing;

namespace {

// Compares the stored bits, as == would not do: 0.0 and -0.0 count as different here, and a NaN
// matches a NaN with the same sign and payload.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_bits(Complex a, Complex b) {
    return same_bits(a.real(), b.real()) && same_bits(a.imag(), b.imag());
}

// Hexadecimal floats lose no digits, so two values one bit apart print differently. A part takes
// at most 24 characters, which leaves room in the buffer.
std::string text(Complex z) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "(%a, %a)", z.real(), z.imag());
    return buffer;
}

// Pairs 13 special parts with one another, 169 values, then adds 200 random ones; main multiplies
// all 369 by each other, in both orders.
std::vector<Complex> samples() {
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Its square, 2^1200, is past the largest double, so products of such parts reach infinity,
    // and infinity minus infinity gives NaN.
    const double large = 0x1p600;
    std::vector<double> parts{0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 3.0, -0x1.fffffffffffffp-1,
                              tiny, -tiny, 0x1p-1060, large, -large, 0x1.8p1023};
    std::vector<Complex> values;
    for (double re : parts) {
        for (double im : parts) values.emplace_back(re, im);
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Parts spread over this many powers of two make one term of a sum swamp the other, and some
    // products underflow or overflow.
    std::uniform_int_distribution<int> exponent(-600, 600);
    for (int k = 0; k < 200; ++k) {
        values.emplace_back(std::ldexp(uniform(random), exponent(random)),
                            std::ldexp(uniform(random), exponent(random)));
    }
    return values;
}

}  // namespace

int main() {
    const std::vector<Complex> values = samples();
    for (const Complex a : values) {
        for (const Complex b : values) {
            const Complex packed = to_complex(packed_cmul(load_packed(a), load_packed(b)));
            expect(same_bits(packed, cmul(a, b)),
                   "packed product of " + text(a) + " and " + text(b));
        }
        expect(same_bits(squared_magnitude(load_packed(a)), std::norm(a)),
               "squared magnitude of " + text(a));
        const PackedBits bits = magnitude_bits(load_packed(a));
        // A part of -0.0 equals 0.0, so its lane must be all zero bits, sign included, while the
        // smallest subnormal must leave its lane nonzero.
        expect((bits[0] == 0) == (a.real() == 0.0) && (bits[1] == 0) == (a.imag() == 0.0),
               "zero lanes of " + text(a));
    }
    if (failures == 0) std::puts("packed complex arithmetic rounds as the scalar formulas");
    return failures == 0 ? 0 : 1;
}
