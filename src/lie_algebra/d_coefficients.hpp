// d-coefficients: every non-negligible coefficient of each anticommutator, halved.
#pragma once

#include "lie_algebra/coefficient_map.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "linalg/matrix.hpp"

namespace zolva {

/// (i, j, k) -> x_k / 2 for all ordered pairs, x the expansion of B_i·B_j + B_j·B_i
/// (minus I/d when i == j).
TripleCoefficientList get_d_coefficients(const MatrixBasis& basis,
                                        const ExpansionOptions& options = {});

}  // namespace zolva
