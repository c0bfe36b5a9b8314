// One pass over a generator's entries, in row-major order: whether it fits the sparse form,
// how many non-zeros it has, and, when they are few, the non-zeros themselves. A generator
// so kept need not be read, or even stored densely, again.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "linalg/complex.hpp"
#include "linalg/matrix.hpp"

namespace zolva::detail {

/// Finite and small enough (both parts up to 1e100) that no product of two matrices of
/// such entries, d terms, comes near overflow.
inline bool is_moderate_entry(Complex z) noexcept {
    constexpr double largest_entry = 1e100;
    return std::fabs(z.real()) <= largest_entry && std::fabs(z.imag()) <= largest_entry;
}


/// Non-zero parts below this (about 1e-138) could make squared norms and Gram terms
/// subnormal; such bases go to the dense method, whose zgelsd scales internally.
constexpr double smallest_sparse_part = 0x1p-460;

/// A generator whose non-zeros are this many per row or fewer keeps them from its scan.
/// The bound keeps what a dense basis stages, before it is turned away, small beside the
/// basis.
constexpr std::size_t staged_per_row = 4;

inline bool is_zero_entry(Complex z) { return z.real() == 0.0 && z.imag() == 0.0; }

inline bool is_tiny_part(double part) {
    return part != 0.0 && std::fabs(part) < smallest_sparse_part;
}

/// A non-zero entry met by the scan.
struct StagedEntry {
    std::uint32_t row, column;
    Complex value;
};

struct GeneratorScan {
    bool fits = false;  ///< moderate entries with no tiny part
    std::size_t non_zeros = 0;
    std::size_t rows = 0;  ///< rows holding a non-zero
    double norm2 = 0.0;    ///< sum of |z|² over the non-zeros, in order
    /// The non-zeros in row-major order, unless there were more than staged_per_row·d.
    std::vector<StagedEntry> staged;

    bool is_staged() const { return fits && staged.size() == non_zeros; }
};

/// The scan of a d x d generator whose entries for_each(visit) hands to visit(row, column,
/// value) in row-major order: every non-zero, and any zeros besides. `scratch` is the
/// thread's, reused from generator to generator.
template <class ForEachEntry>
GeneratorScan scan_entries(std::size_t d, ForEachEntry&& for_each,
                           std::vector<StagedEntry>& scratch) {
    GeneratorScan scan;
    const std::size_t staged_limit = staged_per_row * d;
    scratch.clear();
    bool fits = true;
    std::size_t last_row = d;  // the last row that held a non-zero
    for_each([&](std::size_t r, std::size_t c, Complex z) {
        if (!fits) return;
        if (!is_moderate_entry(z) || is_tiny_part(z.real()) || is_tiny_part(z.imag())) {
            fits = false;
            return;
        }
        if (is_zero_entry(z)) return;
        if (++scan.non_zeros <= staged_limit) {
            scratch.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), z});
        }
        scan.norm2 += z.real() * z.real() + z.imag() * z.imag();
        if (r != last_row) {
            ++scan.rows;
            last_row = r;
        }
    });
    if (!fits) return {};
    scan.fits = true;
    if (scan.non_zeros <= staged_limit) scan.staged.assign(scratch.begin(), scratch.end());
    return scan;
}

/// The scan of a stored generator; one that is not d x d and row-major does not fit.
inline GeneratorScan scan_generator(const ComplexMatrix& matrix, std::size_t d,
                                    std::vector<StagedEntry>& scratch) {
    if (matrix.rows() != d || matrix.cols() != d || !matrix.is_row_major()) return {};
    const Complex* entries = matrix.data();
    return scan_entries(
        d,
        [&](auto&& visit) {
            for (std::size_t r = 0; r < d; ++r) {
                for (std::size_t c = 0; c < d; ++c) visit(r, c, entries[r * d + c]);
            }
        },
        scratch);
}

/// The non-zeros (row, column, value) of a d x d generator in row-major order, from its
/// scan where it kept them (its matrix may then be left empty), else from its matrix.
template <class Visit>
void for_each_non_zero(const ComplexMatrix& matrix, const GeneratorScan& scan, std::size_t d,
                       Visit&& visit) {
    if (scan.is_staged()) {
        for (const StagedEntry& entry : scan.staged) visit(entry.row, entry.column, entry.value);
        return;
    }
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            const Complex z = matrix(r, c);
            if (!is_zero_entry(z)) visit(r, c, z);
        }
    }
}

}  // namespace zolva::detail
