// Combining two coefficient arrays through a coefficient table, without least squares.
#pragma once

#include "lie_algebra/coefficient_map.hpp"
#include "linalg/matrix.hpp"
#include "parallel/cancellation.hpp"

namespace zolva {

/// Sum over table entries (i, j) -> (k, c) of (a_i·b_j)·c·basis[k], terms of modulus
/// not above 1e-8 dropped; an n x n matrix, n the row count of basis[0].
ComplexMatrix su_commutator(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                            const PairCoefficientMap& f_ijk, const MatrixBasis& basis);

/// Column of (c·a_i)·b_j summed into row k, in a matrix shaped like l_a.
ComplexMatrix cross(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                    const PairCoefficientMap& f_ijk);

/// Column of (d·a_i)·b_j summed into row k, d found under the first present ordering
/// of (i, j, k), in a matrix shaped like l_a.
ComplexMatrix dot(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                  const TripleCoefficientMap& f_ijk, const CancellationCheck& check_cancelled = {});

}  // namespace zolva
