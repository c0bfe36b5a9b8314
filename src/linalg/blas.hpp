// Thin wrappers over BLAS zgemm, dgemm and ztrsm (Fortran, column-major, 32-bit integers).
#pragma once

#include <cstddef>

#include "linalg/complex.hpp"

namespace zolva::blas {

enum class Op { none, transpose, adjoint };

/// Held around every BLAS and LAPACK call. OpenBLAS tears its state down as the process
/// exits, while daemon threads may still be inside calls of theirs: exit waits (a few
/// seconds at most) for the calls in flight, and a call begun after that waits for the
/// end of the process instead of running.
class CallInFlight {
public:
    CallInFlight();
    ~CallInFlight();
    CallInFlight(const CallInFlight&) = delete;
    CallInFlight& operator=(const CallInFlight&) = delete;
};

/// C = alpha·op(A)·op(B) + beta·C for column-major C (m x n, leading dimension ldc), op(A)
/// m x k, op(B) k x n. With beta = 0, C is overwritten without being read.
void zgemm(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, const Complex* a,
           std::size_t lda, const Complex* b, std::size_t ldb, Complex* c, std::size_t ldc,
           Complex alpha = {1.0, 0.0}, Complex beta = {0.0, 0.0});

/// C = alpha·op(A)·op(B) + beta·C for real column-major matrices (op: none or transpose),
/// as zgemm does for complex ones.
void dgemm(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, const double* a,
           std::size_t lda, const double* b, std::size_t ldb, double* c, std::size_t ldc,
           double alpha = 1.0, double beta = 0.0);

/// Solves R·X = B in place of B (n x nrhs, leading dimension ldb) for R upper triangular
/// and non-singular (n x n, leading dimension ldr), column-major.
void ztrsm_upper(std::size_t n, std::size_t nrhs, const Complex* r, std::size_t ldr, Complex* b,
                 std::size_t ldb);

}  // namespace zolva::blas
