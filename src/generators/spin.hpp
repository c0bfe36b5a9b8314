// Spin-j matrices of su(2) and sl(2), built from the z, raising and lowering matrices and
// written band by band into zeroed buffers of the caller.
#pragma once

#include <cstddef>
#include <span>

#include "linalg/complex.hpp"

namespace zolva {

/// <m + 1| J+ |m> = sqrt((j - m)(j + m + 1)), the entry of the raising matrix above m.
double spin_raising_coefficient(double j, double m);

/// Spin j, checked, and the side of its three banded matrices.
struct SpinRepresentation {
    double j = 0.0;
    std::size_t side = 0;
};

/// Any j >= 0 or -0 (2j + 1 truncated gives the side). Error for a negative j or one whose
/// bands cannot be formed; std::bad_alloc unless three side x side results of
/// `element_size` bytes an entry fit in memory twice. Checked before anything is written.
SpinRepresentation spin_representation(double j, std::size_t element_size);

/// z, raising, lowering, into zeroed side x side row-major buffers.
void write_sl2(const SpinRepresentation& spin, std::span<double> z, std::span<double> raising,
               std::span<double> lowering);

/// z, (raising + lowering)/2 and (raising - lowering)/2 as complex entries, into zeroed
/// side x side row-major buffers.
void write_su2(const SpinRepresentation& spin, std::span<Complex> z, std::span<Complex> symmetric,
               std::span<Complex> antisymmetric);

}  // namespace zolva
