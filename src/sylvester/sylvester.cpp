#include "sylvester/sylvester.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace zolva {

namespace {

/// ω^k by squaring, low bit first; ω^0 is exactly 1 + 0i.
Complex power(Complex base, std::uint64_t exponent) {
    if (exponent == 0) return Complex{1.0, 0.0};
    auto square = [](Complex x) {
        return Complex{x.real() * x.real() - x.imag() * x.imag(),
                       x.real() * x.imag() + x.real() * x.imag()};
    };
    while (exponent % 2 == 0) {
        base = square(base);
        exponent /= 2;
    }
    if (exponent == 1) return base;
    Complex accumulator = base;
    while (exponent > 1) {
        exponent /= 2;
        base = square(base);
        if (exponent % 2 == 1) accumulator = cmul(accumulator, base);
    }
    return accumulator;
}

/// The value a dense product leaves at a place where exactly one term is non-zero: the
/// sum starts at +0, so a -0 part of that term comes out as +0.
Complex as_summed(Complex term) { return {0.0 + term.real(), 0.0 + term.imag()}; }

ComplexMatrix shift_matrix(std::uint64_t d) {
    ComplexMatrix x(d, d);
    for (std::uint64_t i = 1; i < d; ++i) x.at(i, i - 1) = Complex{1.0, 0.0};
    x.at(0, d - 1) = Complex{1.0, 0.0};
    return x;
}

Complex root_of_unity(std::uint64_t d) {
    const double theta = 6.283185307179586 / static_cast<double>(d);
    double sine = 0.0;
    double cosine = 0.0;
    sincos(theta, &sine, &cosine);
    const double magnitude = std::exp(0.0);
    return {magnitude * cosine, magnitude * sine};
}

/// X^a·Z^c as the dense product would give it: X^a moves column j to row (j + a) mod d,
/// and Z^c is diagonal, so the product has one entry per column.
ComplexMatrix shifted_clock(std::uint64_t d, std::uint64_t a, const std::vector<Complex>& clock) {
    ComplexMatrix out(d, d);
    for (std::uint64_t j = 0; j < d; ++j) out((j + a) % d, j) = as_summed(clock[j]);
    return out;
}

}  // namespace

MatrixBasis gen_sylvester(std::uint64_t d) {
    // The shift matrix of side 0 has no entry (0, d - 1) to set.
    if (d == 0) {
        throw Error("index out of range: the clock-and-shift basis needs d >= 1 (d = 0 gives "
                    "no matrix to build); call gen_sylvester(d) with d = 1, 2, 3, ...");
    }
    // The result holds d^2 - 1 matrices of d^2 entries.
    const std::size_t entries = checked_mul(d, d);
    ensure_result_fits(checked_mul(entries, entries), sizeof(Complex));

    const ComplexMatrix x = shift_matrix(d);
    const Complex omega = root_of_unity(d);
    std::vector<Complex> diagonal(d);
    for (std::uint64_t k = 0; k < d; ++k) diagonal[k] = power(omega, k);
    const ComplexMatrix z = from_diagonal(diagonal);

    const ComplexMatrix zx = matmul(z, x);
    const ComplexMatrix omega_xz = scale(omega, matmul(x, z));
    if (!approx_equal(zx, omega_xz, 1e-8)) {
        throw Error("self-check failed: Z·X and ω·(X·Z) differ by more than 1e-8\nZ·X = " +
                    to_string(zx) + "\nω·(X·Z) = " + to_string(omega_xz));
    }

    MatrixBasis basis;
    basis.reserve(entries);
    basis.push_back(x);
    basis.push_back(z);
    // Powers are carried forward the way repeated right multiplication by X and Z forms
    // them; the diagonal of Z^(c+1) = Z^c·Z picks up each product exactly once.
    for (std::uint64_t a = 1; a <= d; ++a) {
        std::vector<Complex> clock = diagonal;
        for (std::uint64_t c = 1; c <= d; ++c) {
            const bool skipped = (a == 1 && c == d) || (a == d && c == 1) || (a == d && c == d);
            if (!skipped) basis.push_back(shifted_clock(d, a % d, clock));
            for (std::uint64_t k = 0; k < d; ++k) clock[k] = as_summed(cmul(clock[k], diagonal[k]));
        }
    }
    return basis;
}

}  // namespace zolva
