// Spin-j matrices of su(2) and sl(2): the z matrix, the raising and the lowering matrix.
#pragma once

#include <array>

#include "lie_algebra/matrix.hpp"

namespace zolva {

/// <m + 1| J+ |m> = sqrt((j - m)(j + m + 1)), the entry of the raising matrix above m.
double spin_raising_coefficient(double j, double m);

RealMatrix spin_z_matrix(double j);
RealMatrix spin_raising_matrix(double j);
RealMatrix spin_lowering_matrix(double j);

/// [z, raising, lowering].
std::array<RealMatrix, 3> gen_sl2(double j);

/// [z, (raising + lowering)/2, (raising - lowering)/2] as complex matrices.
std::array<ComplexMatrix, 3> gen_su2(double j);

}  // namespace zolva
