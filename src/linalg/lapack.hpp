// Thin wrapper over LAPACK's complex least-squares driver zgelsd (Fortran, 32-bit integers).
#pragma once

#include <cstddef>
#include <vector>

#include "linalg/complex.hpp"

namespace zolva::lapack {

/// Minimum-norm least-squares solve of A·X ≈ B for nrhs right-hand sides at once, in place:
/// `a` is m x n column-major with leading dimension lda >= max(1, m) and is destroyed;
/// `b` is ldb x nrhs column-major with ldb >= max(1, m, n) and receives X in the first n
/// rows of each column. Singular values up to machine precision times the largest count
/// as zero.
struct LeastSquaresSummary {
    std::size_t rank = 0;                 ///< singular values above the cut-off
    std::vector<double> singular_values;  ///< of A, min(m, n) of them, decreasing
};

LeastSquaresSummary zgelsd(std::size_t m, std::size_t n, std::size_t nrhs, Complex* a, std::size_t lda,
                   Complex* b, std::size_t ldb);

/// The QR factorisation A = Q·R of A (m x n, column-major, m >= n) by zgeqrf and zungqr:
/// the first q_columns columns of Q (n <= q_columns <= m), m x q_columns column-major, and
/// R, n x n upper triangular column-major.
struct QrFactors {
    std::vector<Complex> q;
    std::vector<Complex> r;
};

QrFactors householder_qr(const Complex* a, std::size_t m, std::size_t n, std::size_t q_columns);

/// An orthonormal basis of the orthogonal complement of the column space of A (m x n,
/// column-major, full column rank n < m): the last m - n columns of the Q of A's QR
/// factorisation, m x (m - n) column-major.
std::vector<Complex> orthogonal_complement(const Complex* a, std::size_t m, std::size_t n);

}  // namespace zolva::lapack
