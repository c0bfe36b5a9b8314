#include "tensors/dense_solver.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "base/allocation.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "linalg/blas.hpp"
#include "linalg/lapack.hpp"
#include "linalg/operand_buffer.hpp"
#include "linalg/panel_qr.hpp"
#include "parallel/row_parallel.hpp"

namespace zolva::tensors {

namespace {

constexpr double unit_roundoff = 0x1p-53;
/// Power iterations per measured norm: each gives a lower bound, rising to the norm; the
/// measures feed estimates that carry margins of their own.
constexpr int power_iterations = 12;
/// Columns of P per block of the triangular solve, fixed so that bits do not depend on the
/// thread count.
constexpr std::size_t solve_block = 256;

/// y = op(A)·x, A rows x cols column-major (leading dimension rows).
void multiply(blas::Op op, const Complex* a, std::size_t rows, std::size_t cols,
              const Complex* x, Complex* y) {
    const bool plain = op == blas::Op::none;
    blas::zgemm(op, blas::Op::none, plain ? rows : cols, 1, plain ? cols : rows, a, rows, x,
                plain ? cols : rows, y, plain ? rows : cols);
}

using LinearMap = std::function<void(const Complex* in, Complex* out)>;

/// The largest singular value of A (in_size → out_size) by power iteration on AᴴA, from a
/// fixed start, so that it is the same on every run.
double largest_singular_value(std::size_t in_size, std::size_t out_size, const LinearMap& apply,
                              const LinearMap& apply_adjoint) {
    if (in_size == 0 || out_size == 0) return 0.0;
    std::vector<Complex> x = operand_buffer<Complex>(in_size);
    std::vector<Complex> y = operand_buffer<Complex>(out_size);
    for (std::size_t i = 0; i < in_size; ++i) {
        // Spread phases: no structured basis is orthogonal to them all.
        const double angle = 2.399963229728653 * static_cast<double>(i);
        x[i] = {std::cos(angle), std::sin(angle)};
    }
    double largest = 0.0;
    for (int step = 0; step < power_iterations; ++step) {
        const double x_norm = detail::frobenius_norm(x.data(), in_size);
        if (!(x_norm > 0.0) || !std::isfinite(x_norm)) break;
        for (Complex& e : x) e = {e.real() / x_norm, e.imag() / x_norm};
        apply(x.data(), y.data());
        const double y_norm = detail::frobenius_norm(y.data(), out_size);
        if (!std::isfinite(y_norm)) return y_norm;
        largest = std::max(largest, y_norm);
        if (y_norm == 0.0) break;
        apply_adjoint(y.data(), x.data());
    }
    return largest;
}

/// The first `columns` columns of `a` (column-major), as a buffer of their own.
std::vector<Complex> leading_columns(const ComplexMatrix& a, std::size_t columns) {
    std::vector<Complex> copy = operand_buffer<Complex>(checked_mul(a.rows(), columns));
    std::copy_n(a.data(), a.rows() * columns, copy.begin());
    return copy;
}

/// The numerical rank of the first n columns of `a` from their singular values (zgelsd's
/// line: machine precision times the largest).
std::size_t lapack_rank(const ComplexMatrix& a, std::size_t n) {
    const std::size_t m = a.rows();
    std::vector<Complex> copy = leading_columns(a, n);
    std::vector<Complex> b = operand_buffer<Complex>(std::max(m, n), Complex{1.0, 0.0});
    return lapack::zgelsd(m, n, 1, copy.data(), std::max<std::size_t>(1, m), b.data(), b.size())
        .rank;
}

}  // namespace

DenseSolver dense_solver(const MatrixBasis& expansion, bool last_may_drop, unsigned threads,
                         const CancellationCheck& check_cancelled) {
    const ComplexMatrix matrix = expansion_matrix(expansion);  // m x c, column-major
    const std::size_t m = matrix.rows();
    const std::size_t c = matrix.cols();
    const std::size_t n = last_may_drop ? c - 1 : c;  // those that must be independent
    DenseSolver solver;
    if (n > m) {
        // More generators than entries: dependent, whatever their rank is.
        solver.rank = lapack_rank(matrix, n);
        return solver;
    }
    // A generator beyond the m-th lies in the span of the m before it, or they are dependent.
    const std::size_t factored = std::min(c, m);
    if (factored < c) solver.last_dropped = true;
    const detail::PanelQr qr = detail::panel_qr(leading_columns(matrix, factored), m, factored,
                                                threads, check_cancelled);

    // Without pivoting, R[k, k] is the distance of generator k from the span of those before
    // it: a unit generator within rounding of that span adds no dimension.
    const double dependence_line = 64.0 * unit_roundoff * std::sqrt(static_cast<double>(m));
    for (std::size_t k = 0; k < n; ++k) {
        if (std::abs(qr.r(k, k)) > dependence_line) ++solver.rank;
    }
    if (solver.rank < n) return solver;

    std::size_t kept = factored;
    if (last_may_drop && !solver.last_dropped) {
        // The last generator's coordinates in the span of the others, y = R₁₁⁻¹·R[:n, n]: its
        // distance R[n, n] from that span is rounding where it is below what rounding in
        // those coordinates leaves.
        std::vector<Complex> y = operand_buffer<Complex>(std::max<std::size_t>(n, 1));
        for (std::size_t k = 0; k < n; ++k) y[k] = qr.r(k, n);
        blas::ztrsm_upper(n, 1, qr.factors.data(), m, y.data(), std::max<std::size_t>(n, 1));
        const double coordinates = detail::frobenius_norm(y.data(), n);
        const double line = dependence_line * (1.0 + coordinates);
        if (!(std::abs(qr.r(n, n)) > line)) {
            solver.last_dropped = true;
            kept = n;
        }
    }

    detail::PseudoInverse& inverse = solver.inverse;
    inverse.ld = kept;
    inverse.rank = kept;
    const bool with_complement = kept < m && detail::residuals_by_complement(m, kept);
    const std::size_t q_columns = with_complement ? m : kept;
    std::vector<Complex> q = detail::form_q(qr, kept, q_columns, threads, check_cancelled);
    // P = R⁻¹·Q₁ᴴ: Q₁ᴴ written out, then the triangular solve by blocks of its columns.
    inverse.values = operand_buffer<Complex>(checked_mul(kept, m));
    for (std::size_t k = 0; k < kept; ++k) {
        for (std::size_t p = 0; p < m; ++p) inverse.values[p * kept + k] = std::conj(q[k * m + p]);
    }
    const std::size_t blocks = (m + solve_block - 1) / solve_block;
    detail::for_each_row(0, blocks, kept * m < (std::size_t{1} << 16) ? 1u : threads,
                         check_cancelled, [&]() -> detail::RowWork {
                             return [&](std::size_t block) {
                                 const std::size_t from = block * solve_block;
                                 const std::size_t width = std::min(solve_block, m - from);
                                 blas::ztrsm_upper(kept, width, qr.factors.data(), m,
                                                   inverse.values.data() + from * kept, kept);
                             };
                         });
    const Complex* p = inverse.values.data();

    // What P does, measured.
    DenseAccuracy& accuracy = solver.accuracy;
    std::vector<double> row_squares(kept, 0.0);
    for (std::size_t col = 0; col < m; ++col) {
        for (std::size_t k = 0; k < kept; ++k) row_squares[k] += std::norm(p[col * kept + k]);
    }
    for (double s : row_squares) accuracy.row_norm_max = std::max(accuracy.row_norm_max, s);
    accuracy.row_norm_max = std::sqrt(accuracy.row_norm_max);
    const Complex* a = matrix.data();
    std::vector<Complex> between = operand_buffer<Complex>(m);
    accuracy.sigma_max = largest_singular_value(
        kept, m, [&](const Complex* x, Complex* y) { multiply(blas::Op::none, a, m, kept, x, y); },
        [&](const Complex* x, Complex* y) { multiply(blas::Op::adjoint, a, m, kept, x, y); });
    accuracy.inverse_norm = largest_singular_value(
        m, kept, [&](const Complex* x, Complex* y) { multiply(blas::Op::none, p, kept, m, x, y); },
        [&](const Complex* x, Complex* y) { multiply(blas::Op::adjoint, p, kept, m, x, y); });
    accuracy.inverse_error = largest_singular_value(
        kept, kept,
        [&](const Complex* x, Complex* y) {
            multiply(blas::Op::none, a, m, kept, x, between.data());
            multiply(blas::Op::none, p, kept, m, between.data(), y);
            for (std::size_t k = 0; k < kept; ++k) y[k] = csub(y[k], x[k]);
        },
        [&](const Complex* x, Complex* y) {
            multiply(blas::Op::adjoint, p, kept, m, x, between.data());
            multiply(blas::Op::adjoint, a, m, kept, between.data(), y);
            for (std::size_t k = 0; k < kept; ++k) y[k] = csub(y[k], x[k]);
        });
    if (kept < m) {
        // Π = I − Q₁·Q₁ᴴ, Q₁ the first kept columns of q.
        std::vector<Complex> coordinates = operand_buffer<Complex>(kept);
        const auto project = [&](const Complex* x, Complex* out) {
            multiply(blas::Op::adjoint, q.data(), m, kept, x, coordinates.data());
            multiply(blas::Op::none, q.data(), m, kept, coordinates.data(), out);
            for (std::size_t e = 0; e < m; ++e) out[e] = csub(x[e], out[e]);
        };
        std::vector<Complex> projected = operand_buffer<Complex>(m);
        accuracy.complement_gain = largest_singular_value(
            m, kept,
            [&](const Complex* x, Complex* y) {
                project(x, projected.data());
                multiply(blas::Op::none, p, kept, m, projected.data(), y);
            },
            [&](const Complex* x, Complex* y) {
                multiply(blas::Op::adjoint, p, kept, m, x, projected.data());
                project(projected.data(), y);
            });
    }
    if (with_complement) {
        inverse.complement.assign(q.begin() + static_cast<std::ptrdiff_t>(m * kept), q.end());
    }
    inverse.sigma_max = accuracy.sigma_max;
    inverse.sigma_min = accuracy.inverse_norm > 0.0 ? 1.0 / accuracy.inverse_norm : 0.0;
    return solver;
}

}  // namespace zolva::tensors
