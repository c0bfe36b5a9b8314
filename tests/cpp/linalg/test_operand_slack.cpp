// Operands handed to BLAS and LAPACK end where their kernels may read: every large block
// here ends right below a page no one may read, so a read past an operand's memory (its
// slack included) ends the test with SIGSEGV.
#include <sys/mman.h>
#include <unistd.h>

#include <complex>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "checks.hpp"
#include "lie_algebra/structure_constants.hpp"
#include "linalg/lapack.hpp"
#include "linalg/operand_buffer.hpp"

using namespace zolva;
using zolva::testing::expect;
using zolva::testing::failures;

namespace {

constexpr std::size_t guarded_from = 64 * 1024;
constexpr std::size_t header = 64;  // the mapping's length, kept in front of the block

std::size_t page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

void* guarded_allocation(std::size_t bytes) {
    bytes = (bytes + 15) / 16 * 16;
    const std::size_t pages = (bytes + header + page() - 1) / page();
    const std::size_t length = (pages + 1) * page();
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* base = static_cast<char*>(mapped);
    if (mprotect(base + pages * page(), page(), PROT_NONE) != 0) std::abort();
    char* block = base + pages * page() - bytes;
    reinterpret_cast<std::size_t*>(block - header)[0] = length;
    reinterpret_cast<void**>(block - header)[1] = base;
    reinterpret_cast<std::size_t*>(block - header)[2] = 0x5a0157a9;
    return block;
}

/// Small blocks come from malloc, behind a header of the same size that marks them.
void* small_allocation(std::size_t bytes) {
    char* raw = static_cast<char*>(std::malloc(bytes + header));
    if (raw == nullptr) throw std::bad_alloc();
    reinterpret_cast<std::size_t*>(raw)[2] = 0;
    return raw + header;
}

bool is_guarded(void* block) {
    return reinterpret_cast<std::size_t*>(static_cast<char*>(block) - header)[2] == 0x5a0157a9;
}

std::vector<Complex> random_entries(std::size_t count, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<Complex> values(count);
    for (Complex& value : values) value = {normal(generator), normal(generator)};
    return values;
}

/// zgelsd of an m x n matrix held in operand buffers, as its callers hold it.
void least_squares(std::size_t m, std::size_t n) {
    const std::vector<Complex> entries = random_entries(m * n, static_cast<unsigned>(m + n));
    std::vector<Complex> a = operand_buffer<Complex>(m * n);
    std::copy(entries.begin(), entries.end(), a.begin());
    std::vector<Complex> b = operand_buffer<Complex>(std::max(m, n), Complex{1.0, 0.0});
    const lapack::LeastSquaresSummary summary =
        lapack::zgelsd(m, n, 1, a.data(), m, b.data(), b.size());
    expect(summary.rank == std::min(m, n),
           "zgelsd " + std::to_string(m) + " x " + std::to_string(n) + ": full rank");
}

/// A dense basis of su(d): random complex matrices made traceless.
MatrixBasis dense_basis(std::size_t d) {
    const std::size_t n = d * d - 1;
    const std::vector<Complex> entries = random_entries(n * d * d, static_cast<unsigned>(d));
    MatrixBasis basis;
    for (std::size_t k = 0; k < n; ++k) {
        ComplexMatrix matrix(d, d);
        Complex trace{0.0, 0.0};
        for (std::size_t r = 0; r < d; ++r) {
            for (std::size_t c = 0; c < d; ++c) matrix(r, c) = entries[(k * d + r) * d + c];
            trace += matrix(r, r);
        }
        for (std::size_t r = 0; r < d; ++r) matrix(r, r) -= trace / static_cast<double>(d);
        basis.push_back(std::move(matrix));
    }
    return basis;
}

}  // namespace

void* operator new(std::size_t bytes) {
    return bytes >= guarded_from ? guarded_allocation(bytes) : small_allocation(bytes);
}

void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    if (is_guarded(block)) {
        char* mark = static_cast<char*>(block) - header;
        munmap(reinterpret_cast<void**>(mark)[1], reinterpret_cast<std::size_t*>(mark)[0]);
        return;
    }
    std::free(static_cast<char*>(block) - header);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

int main() {
    // The expansion matrices of su(12), su(16) and su(24), with and without the identity,
    // and shapes far from square.
    for (std::size_t d : {12, 16, 24}) {
        least_squares(d * d, d * d - 1);
        least_squares(d * d, d * d);
    }
    least_squares(2000, 143);
    least_squares(100, 300);
    for (std::size_t d : {2, 5, 12}) {
        const std::vector<Complex> a = random_entries(d * d * (d * d - 1), 3);
        const lapack::QrFactors factors =
            lapack::householder_qr(a.data(), d * d, d * d - 1, d * d);
        expect(factors.q.size() == d * d * d * d, "householder_qr: Q of d² columns");
    }
    // The whole fixed analysis of a dense basis: pseudo-inverse, products, residuals.
    const PairCoefficientList constants = get_structure_constants(dense_basis(12));
    expect(!constants.empty(), "structure constants of a dense su(12)");
    return failures == 0 ? 0 : 1;
}
