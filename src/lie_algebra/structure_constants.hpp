// Structure constants: each commutator of two basis matrices attributed to one generator.
#pragma once

#include "lie_algebra/coefficient_map.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "linalg/matrix.hpp"

namespace zolva {

/// (i, j) -> (k, x_k) for every i != j, k the first non-negligible coefficient of the
/// expansion of B_i·B_j - B_j·B_i.
PairCoefficientList get_structure_constants(const MatrixBasis& basis,
                                           const ExpansionOptions& options = {});

}  // namespace zolva
