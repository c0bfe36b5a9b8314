/*
 * Solves complex least-squares problems and builds QR factorisations by calling LAPACK's Fortran
 * routines on column-major arrays. Both routines that call LAPACK narrow their sizes to 32-bit
 * integers, ask for the workspace wanted, allocate it and then make the real call, turning a
 * non-zero INFO into an Error after each step. The least-squares solve works in the caller's
 * arrays, while the QR works on a copy and returns new vectors. The orthogonal complement is cut
 * out of the full square Q that the QR yields.
 */
#include "linalg/lapack.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/allocation.hpp"
#include "base/error.hpp"
#include "linalg/blas.hpp"
#include "linalg/fortran_int.hpp"
#include "linalg/operand_buffer.hpp"

// Fortran entry point, LP64: every INTEGER is a 32-bit int passed by reference; COMPLEX*16
// has the layout of std::complex<double>. No CHARACTER arguments, so no hidden lengths.
extern "C" void zgelsd_(const int* m, const int* n, const int* nrhs, zolva::Complex* a,
                        const int* lda, zolva::Complex* b, const int* ldb, double* s,
                        const double* rcond, int* rank, zolva::Complex* work, const int* lwork,
                        double* rwork, int* iwork, int* info);

extern "C" void zgeqrf_(const int* m, const int* n, zolva::Complex* a, const int* lda,
                        zolva::Complex* tau, zolva::Complex* work, const int* lwork, int* info);
extern "C" void zungqr_(const int* m, const int* n, const int* k, zolva::Complex* a,
                        const int* lda, const zolva::Complex* tau, zolva::Complex* work,
                        const int* lwork, int* info);

namespace zolva::lapack {

namespace {

/// A workspace size LAPACK reported as a double, as an element count of at least 1.
std::size_t workspace_count(double reported, const char* name) {
    // Sizes come back in floating point; anything beyond INT_MAX cannot be passed back.
    if (!(reported <= static_cast<double>(INT_MAX))) {
        // The test above is negated so that a NaN, which compares false with everything, is
        // refused too.
        throw Error(std::string("size overflow: zgelsd ") + name + " workspace of " +
                    std::to_string(reported) + " elements does not fit in a 32-bit LAPACK integer");
    }
    // Clamped to 0 before the cast, since converting a negative double to an unsigned type is
    // undefined; the floor of 1 keeps LWORK valid and the buffer's first element present.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::max(reported, 0.0)));
}

// Turns LAPACK's INFO into an Error: -i means that argument i was refused, so -4 is the matrix A
// of zgelsd, and 0 returns quietly. It must run after each call, before the outputs of that call
// are used.
void check_info(int info, const char* routine = "zgelsd") {
    if (info < 0) {
        std::string message = "LAPACK ";
        message.append(routine).append(": invalid argument, INFO = ").append(std::to_string(info));
        throw Error(message);
    }
    if (info > 0) {
        throw Error("LAPACK zgelsd: computational failure (SVD did not converge), INFO = " +
                    std::to_string(info));
    }
}

/// LAPACK reports a bad leading dimension through XERBLA, which prints; refuse it here.
void check_leading_dimensions(std::size_t m, std::size_t n, std::size_t lda, std::size_t ldb) {
    if (lda < std::max<std::size_t>(1, m)) {
        throw Error("LAPACK zgelsd: invalid argument, LDA = " + std::to_string(lda) +
                    " is less than max(1, M = " + std::to_string(m) + ")");
    }
    // B enters with m rows and leaves with n rows of solution, so its columns must have room for
    // the longer of the two: m = 3, n = 5 needs ldb of at least 5.
    if (ldb < std::max<std::size_t>({1, m, n})) {
        throw Error("LAPACK zgelsd: invalid argument, LDB = " + std::to_string(ldb) +
                    " is less than max(1, M = " + std::to_string(m) +
                    ", N = " + std::to_string(n) + ")");
    }
}

/// zgelsd rejects a matrix with an infinite or NaN entry through its scaling step
/// (INFO = -4), and OpenBLAS prints that complaint to stderr; refuse it here instead.
void check_finite(std::size_t m, std::size_t n, const Complex* a, std::size_t lda) {
    // Columns are lda apart, so the padding rows from m to lda - 1 are neither read nor judged.
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t r = 0; r < m; ++r) {
            const Complex z = a[c * lda + r];
            if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) {
                throw Error("LAPACK zgelsd: invalid argument, INFO = -4: the matrix holds a "
                            "non-finite entry at (" + std::to_string(r) + ", " +
                            std::to_string(c) + ")");
            }
        }
    }
}

}  // namespace

LeastSquaresSummary zgelsd(std::size_t m, std::size_t n, std::size_t nrhs, Complex* a, std::size_t lda,
                   Complex* b, std::size_t ldb) {
    // Both checks come before the first LAPACK call, so a refused input leaves a and b untouched.
    // The leading dimensions go first because the finiteness scan steps through a by lda.
    check_leading_dimensions(m, n, lda, ldb);
    check_finite(m, n, a, lda);
    // Lives until the function returns, so it covers the size query as well as the solve.
    const blas::CallInFlight in_flight;
    const int m_ = to_fortran_int(m, "zgelsd", "M");
    const int n_ = to_fortran_int(n, "zgelsd", "N");
    const int nrhs_ = to_fortran_int(nrhs, "zgelsd", "NRHS");
    const int lda_ = to_fortran_int(lda, "zgelsd", "LDA");
    const int ldb_ = to_fortran_int(ldb, "zgelsd", "LDB");
    // RCOND < 0: the threshold for a zero singular value is machine precision.
    const double rcond = -1.0;
    // At least one element even when m or n is 0, so that LAPACK gets a real address; the final
    // resize trims it back to min(m, n).
    std::vector<double> s = operand_buffer<double>(std::max<std::size_t>(1, std::min(m, n)));
    int rank = 0;
    int info = 0;

    // LWORK = -1 asks for the optimal sizes in WORK(1), RWORK(1) and IWORK(1).
    Complex work_query{};
    double rwork_query = 0.0;
    int iwork_query = 0;
    const int query = -1;
    // This call only writes the three sizes; a and b still hold the problem for the solve below.
    zgelsd_(&m_, &n_, &nrhs_, a, &lda_, b, &ldb_, s.data(), &rcond, &rank, &work_query, &query,
            &rwork_query, &iwork_query, &info);
    check_info(info);

    const std::size_t lwork = workspace_count(work_query.real(), "WORK");
    std::vector<Complex> work = operand_buffer<Complex>(lwork);
    std::vector<double> rwork = operand_buffer<double>(workspace_count(rwork_query, "RWORK"));
    std::vector<int> iwork = operand_buffer<int>(workspace_count(iwork_query, "IWORK"));
    const int lwork_ = to_fortran_int(lwork, "zgelsd", "LWORK");
    zgelsd_(&m_, &n_, &nrhs_, a, &lda_, b, &ldb_, s.data(), &rcond, &rank, work.data(), &lwork_,
            rwork.data(), iwork.data(), &info);
    check_info(info);
    // Drops the placeholder element of an empty problem; otherwise the length is already min(m,
    // n).
    s.resize(std::min(m, n));
    return {static_cast<std::size_t>(rank), std::move(s)};
}

// Factors a copy of A, leaving the input unchanged. After zgeqrf the copy holds R on and above the
// diagonal and the Householder vectors below it, and zungqr then expands those vectors, with tau,
// into the columns of Q.
QrFactors householder_qr(const Complex* a, std::size_t m, std::size_t n, std::size_t q_columns) {
    if (n > m || q_columns < n || q_columns > m) {
        throw Error("QR factorisation: needs n <= q_columns <= m");
    }
    const int m_ = to_fortran_int(m, "zgeqrf", "M");
    const int n_ = to_fortran_int(n, "zgeqrf", "N");
    const int q_ = to_fortran_int(q_columns, "zungqr", "N");
    const blas::CallInFlight in_flight;
    // Q is formed in place of A, widened to q_columns columns.
    QrFactors factors;
    // Only the first n columns come from A: for m = 4, n = 2, q_columns = 4 the buffer has 16
    // entries and 8 are copied. zungqr fills the other columns.
    factors.q = operand_buffer<Complex>(checked_mul(m, q_columns), Complex{0.0, 0.0});
    std::copy_n(a, checked_mul(m, n), factors.q.begin());
    std::vector<Complex> tau = operand_buffer<Complex>(std::max<std::size_t>(1, n));
    int info = 0;
    Complex query{};
    const int ask = -1;
    zgeqrf_(&m_, &n_, factors.q.data(), &m_, tau.data(), &query, &ask, &info);
    check_info(info, "zgeqrf");
    std::size_t lwork = workspace_count(query.real(), "WORK");
    zungqr_(&m_, &q_, &n_, factors.q.data(), &m_, tau.data(), &query, &ask, &info);
    check_info(info, "zungqr");
    // One buffer serves both routines, so it takes the larger of their two requests.
    lwork = std::max(lwork, workspace_count(query.real(), "WORK"));
    std::vector<Complex> work = operand_buffer<Complex>(lwork);
    const int lwork_ = to_fortran_int(lwork, "zgeqrf", "LWORK");
    zgeqrf_(&m_, &n_, factors.q.data(), &m_, tau.data(), work.data(), &lwork_, &info);
    check_info(info, "zgeqrf");
    // R has to be taken out now, because zungqr overwrites the same storage with Q. Column c gives
    // its top c + 1 entries, so n = 3 copies 1, 2 and 3 of them, and the zero fill supplies the
    // part below the diagonal.
    factors.r = operand_buffer<Complex>(checked_mul(n, n), Complex{0.0, 0.0});
    for (std::size_t c = 0; c < n; ++c) {
        std::copy_n(factors.q.data() + c * m, c + 1, factors.r.data() + c * n);
    }
    zungqr_(&m_, &q_, &n_, factors.q.data(), &m_, tau.data(), work.data(), &lwork_, &info);
    check_info(info, "zungqr");
    return factors;
}

std::vector<Complex> orthogonal_complement(const Complex* a, std::size_t m, std::size_t n) {
    // With n = m a full-rank A already spans the whole space, so nothing is left over.
    if (n >= m) return {};
    const QrFactors factors = householder_qr(a, m, n, m);
    std::vector<Complex> complement = operand_buffer<Complex>(checked_mul(m, m - n));
    // Skips the n columns that span A: for m = 4, n = 1 it passes over 4 entries and copies the
    // remaining 12.
    std::copy(factors.q.begin() + static_cast<std::ptrdiff_t>(m * n), factors.q.end(),
              complement.begin());
    return complement;
}

}  // namespace zolva::lapack
