// Complex scalars: std::complex<double> is bit for bit one NumPy complex128 element.
#pragma once

#include <complex>

namespace zolva {

using Complex = std::complex<double>;

/// Product written out as (ac - bd) + (ad + bc)i; std::complex's operator* may take
/// other paths for infinities and NaNs, and every result here must be reproducible.
inline Complex cmul(Complex a, Complex b) noexcept {
    return {a.real() * b.real() - a.imag() * b.imag(),
            a.real() * b.imag() + a.imag() * b.real()};
}

inline Complex cadd(Complex a, Complex b) noexcept {
    return {a.real() + b.real(), a.imag() + b.imag()};
}

inline Complex csub(Complex a, Complex b) noexcept {
    return {a.real() - b.real(), a.imag() - b.imag()};
}

}  // namespace zolva
