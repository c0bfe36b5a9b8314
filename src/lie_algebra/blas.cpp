/*
 * Computes C = op(A)·op(B) through the Fortran zgemm, narrowing each size to a 32-bit integer with
 * a check and overwriting C rather than adding to it.
 */
#include "lie_algebra/blas.hpp"

#include <climits>
#include <string>

#include "lie_algebra/error.hpp"

// Fortran entry point, LP64; the trailing lengths belong to the two CHARACTER*1 arguments.
extern "C" void zgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const zolva::Complex* alpha, const zolva::Complex* a,
                       const int* lda, const zolva::Complex* b, const int* ldb,
                       const zolva::Complex* beta, zolva::Complex* c, const int* ldc,
                       std::size_t transa_length, std::size_t transb_length);

namespace zolva::blas {

namespace {

// An unchecked cast would turn 2^31 into a negative dimension; 2147483647 is the largest value
// that passes.
int to_blas_int(std::size_t value, const char* name) {
    if (value > static_cast<std::size_t>(INT_MAX)) {
        throw Error(std::string("size overflow: zgemm ") + name + " = " + std::to_string(value) +
                    " does not fit in a 32-bit BLAS integer");
    }
    return static_cast<int>(value);
}

}  // namespace

void zgemm(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, const Complex* a,
           std::size_t lda, const Complex* b, std::size_t ldb, Complex* c, std::size_t ldc) {
    // With k == 0 the call still goes ahead, because zgemm then fills C with zeros.
    if (m == 0 || n == 0) return;
    const char transa = op_a == Op::none ? 'N' : 'T';
    const char transb = op_b == Op::none ? 'N' : 'T';
    // Fortran takes these arguments by address, so each converted size needs a variable.
    const int m_ = to_blas_int(m, "M");
    const int n_ = to_blas_int(n, "N");
    const int k_ = to_blas_int(k, "K");
    const int lda_ = to_blas_int(lda, "LDA");
    const int ldb_ = to_blas_int(ldb, "LDB");
    const int ldc_ = to_blas_int(ldc, "LDC");
    const Complex one{1.0, 0.0};
    // With beta zero, zgemm does not read C, so its old contents never matter.
    const Complex zero{0.0, 0.0};
    zgemm_(&transa, &transb, &m_, &n_, &k_, &one, a, &lda_, b, &ldb_, &zero, c, &ldc_, 1, 1);
}

}  // namespace zolva::blas
