#include "generators/spin.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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

/// first, first - 1, ... while above `limit` (exclusive), in float64.
std::vector<double> descending(double first, double limit) {
    const double count = std::ceil((limit - first) / -1.0);
    if (!(count > -1.0 && count < 18446744073709551616.0)) {
        throw Error("invalid sequence length: " + std::to_string(count) +
                    " values from " + std::to_string(first) + " down to " +
                    std::to_string(limit));
    }
    const std::uint64_t length = static_cast<std::uint64_t>(count);
    checked_bytes(length, sizeof(double));
    std::vector<double> values(length);
    for (std::uint64_t i = 0; i < length; ++i) values[i] = first - static_cast<double>(i);
    return values;
}

template <class Entry>
ComplexMatrix halved_complex(const RealMatrix& r, const RealMatrix& l, Entry entry) {
    ComplexMatrix out(r.rows(), r.cols());
    for (std::size_t a = 0; a < r.rows(); ++a) {
        for (std::size_t b = 0; b < r.cols(); ++b) {
            out(a, b) = Complex{entry(r(a, b), l(a, b)) * 0.5, 0.0};
        }
    }
    return out;
}

/// Checked before any of the three n x n matrices of a result is built.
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

}  // namespace

double spin_raising_coefficient(double j, double m) {
    const double a = j - m;
    const double b = (m + j) + 1.0;
    return std::sqrt(a * b);
}

RealMatrix spin_z_matrix(double j) {
    const std::uint64_t n = side_length(j);
    RealMatrix z(n, n);
    const std::vector<double> m = descending(j, -j - 1.0);
    for (std::uint64_t i = 0; i < n; ++i) z(i, i) = m.at(i);
    return z;
}

RealMatrix spin_raising_matrix(double j) {
    const std::vector<double> m = descending(j - 1.0, -j - 1.0);
    std::vector<double> s(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) s[i] = spin_raising_coefficient(j, m[i]);
    const std::uint64_t n = side_length(j);
    RealMatrix raising(n, n);
    if (n == 0) throw Error("index out of range: a spin matrix of side 0 has no superdiagonal");
    for (std::uint64_t i = 0; i + 1 < n; ++i) raising(i, i + 1) = s.at(i);
    return raising;
}

RealMatrix spin_lowering_matrix(double j) {
    const std::vector<double> m = descending(j, -j);
    std::vector<double> s(m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double a = m[i] + j;
        const double b = (-m[i] + j) + 1.0;
        s[i] = std::sqrt(a * b);
    }
    const std::uint64_t n = side_length(j);
    RealMatrix lowering(n, n);
    for (std::uint64_t i = 1; i < n; ++i) lowering(i, i - 1) = s.at(i - 1);
    return lowering;
}

std::array<RealMatrix, 3> gen_sl2(double j) {
    require_non_negative(j);
    ensure_spin_result_fits(j, sizeof(double));
    RealMatrix z = spin_z_matrix(j);
    RealMatrix raising = spin_raising_matrix(j);
    RealMatrix lowering = spin_lowering_matrix(j);
    return {std::move(z), std::move(raising), std::move(lowering)};
}

std::array<ComplexMatrix, 3> gen_su2(double j) {
    require_non_negative(j);
    ensure_spin_result_fits(j, sizeof(Complex));
    ComplexMatrix z = to_complex(spin_z_matrix(j));
    ComplexMatrix symmetric =
        halved_complex(spin_raising_matrix(j), spin_lowering_matrix(j),
                       [](double r, double l) { return r + l; });
    ComplexMatrix antisymmetric =
        halved_complex(spin_raising_matrix(j), spin_lowering_matrix(j),
                       [](double r, double l) { return r - l; });
    return {std::move(z), std::move(symmetric), std::move(antisymmetric)};
}

}  // namespace zolva
