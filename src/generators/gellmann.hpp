// Generalized Gell-Mann basis of su(d), each matrix times i (anti-Hermitian, traceless).
#pragma once

#include <cstdint>
#include <span>

#include "linalg/matrix.hpp"

namespace zolva {

/// Writes the non-zero entries of gellmann_matrix(j, k, d) into `block`, a zeroed d x d
/// row-major matrix: j > k symmetric, j < k antisymmetric, j == k diagonal of level j.
void write_gellmann_matrix(std::uint64_t j, std::uint64_t k, std::uint64_t d,
                           std::span<Complex> block);

/// Hermitian generalized Gell-Mann matrix of the 1-based index pair (j, k).
ComplexMatrix gellmann_matrix(std::uint64_t j, std::uint64_t k, std::uint64_t d);

/// i·gellmann_matrix(j, k, d) for j, k = 1..d row by row, without (d, d).
MatrixBasis gen_gellmann(std::uint64_t d);

}  // namespace zolva
