// Clock-and-shift basis of su(d): the products X^a·Z^c of the shift and clock matrices.
#pragma once

#include <cstdint>

#include "linalg/matrix.hpp"

namespace zolva {

/// X, Z, then X^a·Z^c for a, c = 1..d without (1, d), (d, 1), (d, d); d^2 - 1 matrices.
MatrixBasis gen_sylvester(std::uint64_t d);

}  // namespace zolva
