// Spin-j matrices of su(2) and sl(2): the non-zero entries of the z, raising and lowering
// matrices, and the results built from them, written into zeroed buffers of the caller.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lie_algebra/complex.hpp"

namespace zolva {

/// <m + 1| J+ |m> = sqrt((j - m)(j + m + 1)), the entry of the raising matrix above m.
double spin_raising_coefficient(double j, double m);

/// The three banded side x side matrices of spin j, by their bands (row order).
struct SpinLadder {
    std::size_t side = 0;
    std::vector<double> z;         ///< entry (i, i), side values
    std::vector<double> raising;   ///< entry (i, i + 1), side - 1 values
    std::vector<double> lowering;  ///< entry (i + 1, i), side - 1 values
};

/// The bands of spin j (any j >= 0 or -0; 2j + 1 truncated gives the side). Error for a
/// negative j; std::bad_alloc unless three side x side results of `element_size` bytes an
/// entry fit in memory twice. Checked before anything is computed.
SpinLadder spin_ladder(double j, std::size_t element_size);

/// z, raising, lowering, into zeroed side x side row-major buffers.
void write_sl2(const SpinLadder& ladder, std::span<double> z, std::span<double> raising,
               std::span<double> lowering);

/// z, (raising + lowering)/2 and (raising - lowering)/2 as complex entries, into zeroed
/// side x side row-major buffers.
void write_su2(const SpinLadder& ladder, std::span<Complex> z, std::span<Complex> symmetric,
               std::span<Complex> antisymmetric);

}  // namespace zolva
