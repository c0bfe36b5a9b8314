#include "generators/spin.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "base/allocation.hpp"
#include "base/error.hpp"

namespace zolva {

namespace {

/// Saturating float64 -> uint64 truncation: negative or NaN gives 0, 2^64 and above the
/// largest value.
std::uint64_t to_size(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

/// Side length 2j + 1, formed as (j + j) + 1.
std::uint64_t side_length(double j) { return to_size((j + j) + 1.0); }

/// How many values first, first - 1, ... lie above `limit` (exclusive), counted in float64.
std::uint64_t sequence_length(double first, double limit) {
    const double count = std::ceil((limit - first) / -1.0);
    if (!(count > -1.0 && count < 18446744073709551616.0)) {
        throw Error("invalid sequence length: " + std::to_string(count) +
                    " values from " + std::to_string(first) + " down to " +
                    std::to_string(limit));
    }
    return static_cast<std::uint64_t>(count);
}

/// A band of `count` entries takes the first `count` values of a sequence of `length`.
void require_band(std::uint64_t length, std::uint64_t count) {
    if (length < count) {
        throw Error("index out of range: a band of " + std::to_string(count) +
                    " entries from " + std::to_string(length) + " values");
    }
}

/// Checked before anything else, for the three n x n matrices of a result.
void ensure_spin_result_fits(double j, std::size_t element_size) {
    const std::uint64_t n = side_length(j);
    ensure_result_fits(checked_mul(3, checked_mul(n, n)), element_size);
}

/// A negative spin has no representation. The sequence lengths reject most negative j on
/// their own, but one so close to 0 that 2j + 1 rounds to 1 would slip through as a 1x1
/// result; -0 is the one negative value that stands for j = 0.
void require_non_negative(double j) {
    if (j < 0.0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", j);
        throw Error(std::string("invalid spin: j = ") + text + " is negative");
    }
}

/// `buffer` must hold exactly a side x side matrix: a smaller one would be overrun.
void require_square(std::size_t side, std::size_t size) {
    if (size != side * side) {
        throw Error("size mismatch: a " + std::to_string(side) + "x" + std::to_string(side) +
                    " matrix written into a buffer of " + std::to_string(size));
    }
}

}  // namespace

double spin_raising_coefficient(double j, double m) {
    const double a = j - m;
    const double b = (m + j) + 1.0;
    return std::sqrt(a * b);
}

namespace {

// Entry i of each band, m running down from j (z, lowering) or j - 1 (raising) in float64.

double z_entry(double j, std::size_t i) { return j - static_cast<double>(i); }

double raising_entry(double j, std::size_t i) {
    return spin_raising_coefficient(j, (j - 1.0) - static_cast<double>(i));
}

double lowering_entry(double j, std::size_t i) {
    const double m = j - static_cast<double>(i);
    const double a = m + j;
    const double b = (-m + j) + 1.0;
    return std::sqrt(a * b);
}

}  // namespace

SpinRepresentation spin_representation(double j, std::size_t element_size) {
    require_non_negative(j);
    ensure_spin_result_fits(j, element_size);
    const std::uint64_t n = side_length(j);
    require_band(sequence_length(j, -j - 1.0), n);
    const std::uint64_t raising_length = sequence_length(j - 1.0, -j - 1.0);
    if (n == 0) throw Error("index out of range: a spin matrix of side 0 has no superdiagonal");
    require_band(raising_length, n - 1);
    require_band(sequence_length(j, -j), n - 1);
    return {j, static_cast<std::size_t>(n)};
}

void write_sl2(const SpinRepresentation& spin, std::span<double> z, std::span<double> raising,
               std::span<double> lowering) {
    const std::size_t n = spin.side;
    for (const std::span<double> buffer : {z, raising, lowering}) require_square(n, buffer.size());
    for (std::size_t i = 0; i < n; ++i) z[i * n + i] = z_entry(spin.j, i);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        raising[i * n + i + 1] = raising_entry(spin.j, i);
        lowering[(i + 1) * n + i] = lowering_entry(spin.j, i);
    }
}

void write_su2(const SpinRepresentation& spin, std::span<Complex> z, std::span<Complex> symmetric,
               std::span<Complex> antisymmetric) {
    const std::size_t n = spin.side;
    for (const std::span<Complex> buffer : {z, symmetric, antisymmetric}) {
        require_square(n, buffer.size());
    }
    for (std::size_t i = 0; i < n; ++i) z[i * n + i] = Complex{z_entry(spin.j, i), 0.0};
    // Each entry is raising ± lowering with the other matrix's zero added, as in the sum
    // of the dense matrices: a zero band entry keeps the sign that sum gives it.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double r = raising_entry(spin.j, i);
        const double l = lowering_entry(spin.j, i);
        symmetric[i * n + i + 1] = Complex{(r + 0.0) * 0.5, 0.0};
        symmetric[(i + 1) * n + i] = Complex{(0.0 + l) * 0.5, 0.0};
        antisymmetric[i * n + i + 1] = Complex{(r - 0.0) * 0.5, 0.0};
        antisymmetric[(i + 1) * n + i] = Complex{(0.0 - l) * 0.5, 0.0};
    }
}

}  // namespace zolva
