// QR by panels: Q·R gives the matrix back, Q is orthonormal, the bits do not depend on the
// thread count, and a cancellation stops the factorisation between blocks.
#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "checks.hpp"
#include "linalg/panel_qr.hpp"

using namespace zolva;
using zolva::testing::expect;
using zolva::testing::failures;

namespace {

/// An m x n column-major matrix of pseudo-random entries in [-1, 1) + i[-1, 1).
std::vector<Complex> random_matrix(std::size_t m, std::size_t n, std::uint64_t seed) {
    std::vector<Complex> a(m * n);
    std::uint64_t state = seed;
    const auto next = [&] {
        // The unsigned state wraps modulo 2^64, which is the generator's modulus. Its top 53 bits
        // fit a double exactly; scaled by 2^-52 they lie in [0, 2), and subtracting 1 gives [-1,
        // 1).
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-52 - 1.0;
    };
    // Braces evaluate from left to right, so the real part always takes the first draw and a seed
    // gives the same matrix everywhere.
    for (Complex& z : a) z = {next(), next()};
    return a;
}

// Returns the largest absolute error of an entry of Q·R against a. R is upper triangular, so
// column j sums only k <= j and r is never asked for an entry below the diagonal; columns keeps k
// within the columns q holds.
double largest_deviation_of_q_times_r(const std::vector<Complex>& a, const detail::PanelQr& qr,
                                      const std::vector<Complex>& q, std::size_t columns) {
    const std::size_t m = qr.m;
    const std::size_t n = qr.n;
    double worst = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < m; ++i) {
            std::complex<double> sum = 0.0;
            for (std::size_t k = 0; k <= j && k < columns; ++k) sum += q[k * m + i] * qr.r(k, j);
            worst = std::max(worst, std::abs(sum - a[j * m + i]));
        }
    }
    return worst;
}

// Compares every inner product of two columns, the first conjugated, with the identity: 1 for a
// column with itself, 0 otherwise. The columns lie one after another, m entries each.
double largest_deviation_from_orthonormal(const std::vector<Complex>& q, std::size_t m,
                                          std::size_t columns) {
    double worst = 0.0;
    for (std::size_t a = 0; a < columns; ++a) {
        for (std::size_t b = 0; b < columns; ++b) {
            std::complex<double> dot = 0.0;
            for (std::size_t i = 0; i < m; ++i) dot += std::conj(q[a * m + i]) * q[b * m + i];
            worst = std::max(worst, std::abs(dot - (a == b ? 1.0 : 0.0)));
        }
    }
    return worst;
}

void factors_are_exact_to_rounding() {
    // Sizes around the panel width, with and without a remainder panel; tall and square.
    for (const auto& [m, n] : std::vector<std::pair<std::size_t, std::size_t>>{
             {5, 3}, {40, 32}, {100, 33}, {150, 150}, {300, 97}}) {
        const std::vector<Complex> a = random_matrix(m, n, m * 1000 + n);
        const detail::PanelQr qr = detail::panel_qr(a, m, n, 1, nullptr);
        // Takes all n reflectors but asks for m columns, so q is a full m x m matrix. The product
        // below needs its first n columns; the orthonormality check covers the other m - n too.
        const std::vector<Complex> q = detail::form_q(qr, n, m, 1, nullptr);
        const std::string size = std::to_string(m) + "x" + std::to_string(n);
        expect(largest_deviation_of_q_times_r(a, qr, q, n) < 1e-12, "Q·R = A for " + size);
        expect(largest_deviation_from_orthonormal(q, m, m) < 1e-12,
               "the whole Q is orthonormal for " + size);
    }
}

void bits_do_not_depend_on_threads() {
    const std::size_t m = 400;
    const std::size_t n = 390;
    const std::vector<Complex> a = random_matrix(m, n, 7);
    const detail::PanelQr one = detail::panel_qr(a, m, n, 1, nullptr);
    const std::vector<Complex> q_one = detail::form_q(one, n, n, 1, nullptr);
    for (unsigned threads : {2u, 3u, 8u}) {
        const detail::PanelQr many = detail::panel_qr(a, m, n, threads, nullptr);
        const std::vector<Complex> q_many = detail::form_q(many, n, n, threads, nullptr);
        // Compared without a tolerance: a sum taken in another order on more threads could round
        // differently and would show here. The factors, tau and the formed Q are each compared
        // with the one-thread run.
        expect(many.factors == one.factors && many.tau == one.tau && q_many == q_one,
               "the same bits on " + std::to_string(threads) + " threads as on one");
    }
    // Q of the first 40 reflectors times R's leading 40 x 40 block: the first 40 columns.
    const std::vector<Complex> q_leading = detail::form_q(one, 40, 40, 1, nullptr);
    double worst = 0.0;
    for (std::size_t j = 0; j < 40; ++j) {
        for (std::size_t i = 0; i < m; ++i) {
            std::complex<double> sum = 0.0;
            // Column j of the matrix needs only the columns of Q up to j, so for j < 40 the
            // reflectors after the fortieth play no part. That is why r can come from the full
            // factorisation.
            for (std::size_t k = 0; k <= j; ++k) sum += q_leading[k * m + i] * one.r(k, j);
            worst = std::max(worst, std::abs(sum - a[j * m + i]));
        }
    }
    expect(worst < 1e-12 && largest_deviation_from_orthonormal(q_leading, m, 40) < 1e-12,
           "Q of the first reflectors spans the first columns");
}

void cancellation_stops_between_blocks() {
    const std::size_t m = 300;
    const std::size_t n = 300;
    // A plain int, so the count holds only while calls of the check do not overlap, even though
    // the factorisation gets four threads.
    int checks = 0;
    const CancellationCheck cancel_at_third = [&] {
        if (++checks == 3) throw std::runtime_error("cancelled");
    };
    bool cancelled = false;
    try {
        // The result is dropped, since only the way out matters. A factorisation that made fewer
        // than three checks would return normally and leave cancelled false.
        detail::panel_qr(random_matrix(m, n, 3), m, n, 4, cancel_at_third);
    } catch (const std::runtime_error&) {
        cancelled = true;
    }
    // The count ties the exception to the third check: a runtime_error from elsewhere, or another
    // check after the throw, would most likely leave a different number.
    expect(cancelled && checks == 3, "the factorisation stops at the check that throws");
}

}  // namespace

int main() {
    factors_are_exact_to_rounding();
    bits_do_not_depend_on_threads();
    cancellation_stops_between_blocks();
    if (failures == 0) std::puts("QR by panels: exact to rounding, the same on any threads, cancellable");
    // The count is reduced to 0 or 1 because an exit status keeps only its low eight bits: 256
    // failures returned as such would read as success.
    return failures == 0 ? 0 : 1;
}
