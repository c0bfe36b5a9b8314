// What the analyses of the array interface take (matrices stacked row-major) and how they
// refuse what the caller can mend.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "linalg/complex.hpp"

namespace zolva::tensors {

/// A failure the caller can mend (a dependent or ill-conditioned basis, a product outside
/// the span): the array interface raises it as ValueError with this message.
class InvalidInput : public Error {
public:
    using Error::Error;
};

/// A NaN or infinite entry of a basis, at `index` among its entries: the array interface
/// names it, and its value, in a ValueError.
class NonFiniteEntry : public InvalidInput {
public:
    NonFiniteEntry(std::size_t index, Complex value)
        : InvalidInput("basis entries must be finite"), index(index), value(value) {}
    std::size_t index;
    Complex value;  ///< as it was read: the caller's array may have changed since
};

/// The index of the first entry that is NaN or infinite, or entries.size() if none is.
inline std::size_t first_non_finite(std::span<const Complex> entries) {
    // One pass of integer operations over the parts, read as the array of doubles a
    // complex array is, which the compiler vectorises: a part is NaN or infinite when its
    // exponent bits are all set, and adding one to the exponent field then carries into
    // the sign bit. The entry is looked for only when there is one.
    constexpr std::uint64_t exponent = 0x7ff0000000000000;
    constexpr std::uint64_t exponent_one = 0x0010000000000000;
    const double* parts = reinterpret_cast<const double*>(entries.data());
    const std::size_t part_count = 2 * entries.size();
    std::uint64_t carries = 0;
    for (std::size_t p = 0; p < part_count; ++p) {
        carries |= (std::bit_cast<std::uint64_t>(parts[p]) & exponent) + exponent_one;
    }
    if (!(carries >> 63)) return entries.size();
    for (std::size_t p = 0; p < entries.size(); ++p) {
        if (!std::isfinite(entries[p].real()) || !std::isfinite(entries[p].imag())) return p;
    }
    return entries.size();
}

/// n matrices of side d stacked row-major: entry (k, r, c) at k·d·d + r·d + c. A basis's
/// generators, or the matrices to expand in one.
struct StackedBasis {
    std::size_t n = 0;
    std::size_t d = 0;
    std::vector<Complex> entries;
};

/// The same, read where the entries lie: a caller's memory, valid while it says so.
struct StackedView {
    std::size_t n = 0;
    std::size_t d = 0;
    std::span<const Complex> entries;
};

inline StackedView view_of(const StackedBasis& basis) {
    return {basis.n, basis.d, basis.entries};
}

}  // namespace zolva::tensors
