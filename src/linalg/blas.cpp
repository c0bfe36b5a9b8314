/*
 * Passes matrix products and triangular solves to the Fortran BLAS, turning sizes into its
 * integers and returning early where the result has no entries. Around that it guards state shared
 * by the whole process: a mutex serialises the library's buffer allocator and is carried over
 * fork, and a counter of running calls lets process exit wait for them. The fork and exit handlers
 * are registered during static initialisation, before any of them is needed by main.
 */
#include "linalg/blas.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "linalg/fortran_int.hpp"

// Fortran entry point, LP64; the trailing lengths belong to the two CHARACTER*1 arguments.
extern "C" void zgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const zolva::Complex* alpha, const zolva::Complex* a,
                       const int* lda, const zolva::Complex* b, const int* ldb,
                       const zolva::Complex* beta, zolva::Complex* c, const int* ldc,
                       std::size_t transa_length, std::size_t transb_length);

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc, std::size_t transa_length, std::size_t transb_length);

extern "C" void ztrsm_(const char* side, const char* uplo, const char* transa, const char* diag,
                       const int* m, const int* n, const zolva::Complex* alpha,
                       const zolva::Complex* a, const int* lda, zolva::Complex* b, const int* ldb,
                       std::size_t side_length, std::size_t uplo_length,
                       std::size_t transa_length, std::size_t diag_length);

// The serial OpenBLAS takes the work buffer of a call from one table of buffers with no
// lock around the search: two threads may take the same buffer and spoil each other's
// results. The link routes every reference to its allocator here (-Wl,--wrap, in
// CMakeLists.txt), so that calls from several threads at once each get a buffer of their own.
extern "C" void* __real_blas_memory_alloc(int position);
extern "C" void __real_blas_memory_free(void* buffer);

namespace {

std::mutex& buffer_table() {
    static std::mutex* table = new std::mutex();  // never destroyed: calls may outlive exit
    return *table;
}

// Held across fork, so that a child never starts with it taken by a thread it lacks.
void lock_for_fork() { buffer_table().lock(); }
// Runs in parent and child alike, as each has its own copy of the locked mutex after the fork.
void unlock_after_fork() { buffer_table().unlock(); }
[[maybe_unused]] const int fork_handlers =
    pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);

}  // namespace

// The linker's --wrap sends references to blas_memory_alloc here, and the __real_ name to the
// library's own function. The lock covers the search only, not the computation that then uses the
// buffer, so products still run side by side.
extern "C" void* __wrap_blas_memory_alloc(int position) {
    const std::lock_guard<std::mutex> lock(buffer_table());
    return __real_blas_memory_alloc(position);
}

// A release changes the same table as the search, so it must take the same lock.
extern "C" void __wrap_blas_memory_free(void* buffer) {
    const std::lock_guard<std::mutex> lock(buffer_table());
    __real_blas_memory_free(buffer);
}

namespace zolva::blas {

namespace {

std::atomic<long> calls_in_flight{0};
std::atomic<bool> exiting{false};

// Sets the flag before reading the counter, while CallInFlight raises the counter before reading
// the flag. With sequentially consistent atomics at least one side sees the other, so no counted
// call slips past unnoticed. The wait ends after 5000 sleeps of 1 ms, about five seconds or a
// little more, so a long call cannot hold up exit for ever.
void wait_for_calls_in_flight() {
    exiting.store(true);
    for (int waited = 0; calls_in_flight.load() != 0 && waited < 5000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

[[maybe_unused]] const int exit_handler = std::atexit(wait_for_calls_in_flight);

}  // namespace

CallInFlight::CallInFlight() {
    calls_in_flight.fetch_add(1);
    if (!exiting.load()) return;
    // Counts itself out again, or the exit handler would wait for a call that is not going to
    // start.
    calls_in_flight.fetch_sub(1);
    // Does not return: the thread sleeps until the process ends. Code that runs on the exiting
    // thread after the handler must therefore not create a CallInFlight.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

CallInFlight::~CallInFlight() { calls_in_flight.fetch_sub(1); }

void zgemm(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, const Complex* a,
           std::size_t lda, const Complex* b, std::size_t ldb, Complex* c, std::size_t ldc,
           Complex alpha, Complex beta) {
    // k = 0 is not turned away here: the product is then empty, but C must still be scaled by
    // beta.
    if (m == 0 || n == 0) return;
    const auto letter = [](Op op) { return op == Op::none ? 'N' : op == Op::transpose ? 'T' : 'C'; };
    const char transa = letter(op_a);
    const char transb = letter(op_b);
    const int m_ = to_fortran_int(m, "zgemm", "M");
    const int n_ = to_fortran_int(n, "zgemm", "N");
    const int k_ = to_fortran_int(k, "zgemm", "K");
    const int lda_ = to_fortran_int(lda, "zgemm", "LDA");
    const int ldb_ = to_fortran_int(ldb, "zgemm", "LDB");
    const int ldc_ = to_fortran_int(ldc, "zgemm", "LDC");
    // Taken after the integer conversions and held until the Fortran routine returns, so the
    // counter covers just the call itself.
    const CallInFlight in_flight;
    zgemm_(&transa, &transb, &m_, &n_, &k_, &alpha, a, &lda_, b, &ldb_, &beta, c, &ldc_, 1, 1);
}

void dgemm(Op op_a, Op op_b, std::size_t m, std::size_t n, std::size_t k, const double* a,
           std::size_t lda, const double* b, std::size_t ldb, double* c, std::size_t ldc,
           double alpha, double beta) {
    if (m == 0 || n == 0) return;
    // For real entries the conjugate transpose is the plain transpose, so both map to 'T'.
    const char transa = op_a == Op::none ? 'N' : 'T';
    const char transb = op_b == Op::none ? 'N' : 'T';
    const int m_ = to_fortran_int(m, "dgemm", "M");
    const int n_ = to_fortran_int(n, "dgemm", "N");
    const int k_ = to_fortran_int(k, "dgemm", "K");
    const int lda_ = to_fortran_int(lda, "dgemm", "LDA");
    const int ldb_ = to_fortran_int(ldb, "dgemm", "LDB");
    const int ldc_ = to_fortran_int(ldc, "dgemm", "LDC");
    dgemm_(&transa, &transb, &m_, &n_, &k_, &alpha, a, &lda_, b, &ldb_, &beta, c, &ldc_, 1, 1);
}

// Solves R·X = B for upper triangular R with its diagonal taken as stored, and overwrites B with
// X. ztrsm does not test for singularity, so the caller must make sure that no diagonal entry is
// zero.
void ztrsm_upper(std::size_t n, std::size_t nrhs, const Complex* r, std::size_t ldr, Complex* b,
                 std::size_t ldb) {
    if (n == 0 || nrhs == 0) return;
    // The names given here are ztrsm's own: its M is the order n of R, and its N the number of
    // right-hand sides.
    const int n_ = to_fortran_int(n, "ztrsm", "M");
    const int nrhs_ = to_fortran_int(nrhs, "ztrsm", "N");
    const int ldr_ = to_fortran_int(ldr, "ztrsm", "LDA");
    const int ldb_ = to_fortran_int(ldb, "ztrsm", "LDB");
    const Complex one{1.0, 0.0};
    const CallInFlight in_flight;
    ztrsm_("L", "U", "N", "N", &n_, &nrhs_, &one, r, &ldr_, b, &ldb_, 1, 1, 1, 1);
}

}  // namespace zolva::blas
