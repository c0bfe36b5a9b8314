// Matrices expanded by blocks with the method prepare() chose for the basis: scaled inner
// products for a sparse orthogonal basis; otherwise the pseudo-inverse from a QR
// factorisation, then one zgemm for the coefficients of a block and one for its
// residuals. Each matrix is scaled to unit norm first, so that the cut-off, the span check
// and the rounding estimate all read relative to ‖M‖.
#include "tensors/matrix_expansion.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "base/allocation.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "lie_algebra/pseudo_inverse.hpp"
#include "linalg/blas.hpp"
#include "linalg/operand_buffer.hpp"
#include "parallel/row_parallel.hpp"
#include "tensors/prepared_basis.hpp"

namespace zolva::tensors {

namespace {

/// Entries of each working buffer: matrices go by blocks this large.
constexpr std::size_t block_entries = std::size_t{1} << 22;

std::string matrix_name(std::size_t j, bool single) {
    return single ? std::string("the matrix") : "matrices[" + std::to_string(j) + "]";
}

void check_matrices(const StackedBasis& matrices, const StackedBasis& basis) {
    if (matrices.d != basis.d) {
        throw InvalidInput("matrices must have the side d = " + std::to_string(basis.d) +
                           " of the basis; got " + std::to_string(matrices.d));
    }
    if (matrices.entries.size() != checked_mul(matrices.n, checked_mul(basis.d, basis.d))) {
        throw Error("stacked matrices: the entry count does not match m·d·d");
    }
}

/// Solves a block of `count` unit targets (m entries each, one after another): the
/// coefficients of target j go to solutions + j·columns, and what they leave of it
/// replaces the target.
using BlockSolver = std::function<void(Complex* targets, std::size_t count, Complex* solutions)>;

/// y_k = Σ_p conj(B_k[p])·T[p] / ‖B_k‖², over the generators non-zero at each position.
BlockSolver inner_products(const detail::SparseOrthogonalBasis& basis, std::size_t columns) {
    return [&basis, columns](Complex* targets, std::size_t count, Complex* solutions) {
        const std::size_t d = basis.d;
        const std::size_t m = d * d;
        for (std::size_t j = 0; j < count; ++j) {
            Complex* t = targets + j * m;
            Complex* y = solutions + j * columns;
            std::fill_n(y, columns, Complex{0.0, 0.0});
            for (std::size_t p = 0; p < m; ++p) {
                if (t[p] == Complex{0.0, 0.0}) continue;
                for (const detail::SparseEntry& weight : basis.weights_at(p)) {
                    y[weight.index] = cadd(y[weight.index], cmul(weight.value, t[p]));
                }
            }
            for (std::size_t k = 0; k < columns; ++k) {
                if (y[k] == Complex{0.0, 0.0}) continue;
                const detail::SparseMatrix generator = basis.matrix(k);
                for (std::size_t e = generator.begin(); e < generator.end(); ++e) {
                    const detail::SparseEntry& entry = generator.entries[e];
                    Complex& place = t[generator.entry_rows[e] * d + entry.index];
                    place = csub(place, cmul(y[k], entry.value));
                }
            }
        }
    };
}

/// y = M⁺·T for the block, then T − M·y; M being the scaled generators read column-major.
BlockSolver pseudo_inverse_products(const detail::PseudoInverse& inverse,
                                    const ComplexMatrix& expansion) {
    return [&inverse, &expansion](Complex* targets, std::size_t count, Complex* solutions) {
        const std::size_t m = expansion.rows();
        const std::size_t columns = expansion.cols();
        blas::zgemm(blas::Op::none, blas::Op::none, columns, count, m, inverse.values.data(),
                    inverse.ld, targets, m, solutions, columns);
        blas::zgemm(blas::Op::none, blas::Op::none, m, count, columns, expansion.data(), m,
                    solutions, columns, targets, m, {-1.0, 0.0}, {1.0, 0.0});
    };
}

/// The checks and the cut-off on the coefficients y of one matrix of norm ‖M‖ in the
/// prepared basis, and their scale back: x_k = y_k·‖M‖/‖B_k‖, t = y·‖M‖/√d.
class CoefficientWriter {
public:
    CoefficientWriter(const PreparedBasis& basis, const MatrixExpansionOptions& options,
                      MatrixExpansion& out)
        : basis_(basis), estimate_(basis), options_(options), out_(out) {}

    void write(std::size_t j, double matrix_norm, const Complex* y, double residual_norm) const {
        if (matrix_norm == 0.0) return;  // M = 0: every coefficient is 0
        const std::size_t n = basis_.n;
        const std::size_t columns = basis_.expansion.size();
        const double coefficient_norm = detail::frobenius_norm(y, columns);
        // The target is given, not formed from products: the estimate's product term only
        // adds a margin here.
        const ExpansionLines lines =
            expansion_lines(basis_, estimate_, options_.rtol, coefficient_norm, 1.0,
                            residual_norm, options_.check_span);
        if (options_.check_span && residual_norm > lines.span) {
            throw InvalidInput(
                matrix_name(j, options_.single) +
                " lies outside the span of the basis and the identity: relative residual " +
                format_number("%.6g", residual_norm) + " > " +
                (options_.rtol ? "rtol = " + format_number("%g", *options_.rtol)
                               : "the tolerance " + format_number("%.3g", lines.span)) +
                "; pass check_span=False for the least-squares projection");
        }
        for (std::size_t k = 0; k < columns; ++k) {
            // |x_k|·‖B_k‖ <= rtol·‖M‖ is |y_k| <= rtol in the normalised basis.
            if (!above_cutoff(y[k], lines.cutoff)) continue;
            const double scale = k < n ? matrix_norm / basis_.norms[k]
                                       : matrix_norm / std::sqrt(static_cast<double>(basis_.d));
            const Complex value{y[k].real() * scale, y[k].imag() * scale};
            if (!std::isfinite(value.real()) || !std::isfinite(value.imag())) {
                throw InvalidInput("the coefficients of " + matrix_name(j, options_.single) +
                                   " overflow");
            }
            if (value == Complex{0.0, 0.0}) continue;  // underflowed: stays +0
            (k < n ? out_.x[j * n + k] : out_.t[j]) = value;
        }
    }

private:
    const PreparedBasis& basis_;
    const RoundingEstimate estimate_;
    const MatrixExpansionOptions& options_;
    MatrixExpansion& out_;
};

}  // namespace

MatrixExpansion expand(const StackedBasis& matrices, const StackedBasis& basis,
                       const MatrixExpansionOptions& options) {
    check_basis(view_of(basis));
    check_rtol(options.rtol);
    check_matrices(matrices, basis);
    const std::size_t count = matrices.n;
    const std::size_t n = basis.n;
    const std::size_t d = basis.d;
    const std::size_t m = d * d;
    ensure_result_fits(checked_add(checked_mul(count, n), count), sizeof(Complex));

    // The factorisation on the process's CPUs where it is large enough to gain.
    const unsigned threads = static_cast<double>(n) * static_cast<double>(m) *
                                         static_cast<double>(n) < 1e8
                                 ? 1u
                                 : detail::available_threads();
    PreparedBasis prepared = prepare(scale_generators(view_of(basis), threads), true,
                                     options.rtol, threads, options.check_cancelled);
    const std::size_t columns = prepared.expansion.size();
    const std::shared_ptr<const detail::SparseOrthogonalBasis> sparse = prepared.sparse;
    ComplexMatrix expansion;
    BlockSolver solve;
    if (sparse) {
        solve = inner_products(*sparse, columns);
    } else {
        expansion = expansion_matrix(prepared.expansion);  // m x columns, column-major
        solve = pseudo_inverse_products(*prepared.inverse, expansion);
    }

    MatrixExpansion result;
    result.x.assign(count * n, Complex{0.0, 0.0});
    result.t.assign(count, Complex{0.0, 0.0});
    const CoefficientWriter writer(prepared, options, result);

    // Block column jj of `targets` is matrix j0 + jj scaled to unit norm (row-major, so
    // its vec), then what its coefficients, column jj of `solutions`, leave of it.
    const std::size_t width = std::clamp<std::size_t>(block_entries / std::max(columns, m), 1,
                                                      std::max<std::size_t>(count, 1));
    std::vector<Complex> targets = operand_buffer<Complex>(checked_mul(width, m));
    std::vector<Complex> solutions = operand_buffer<Complex>(checked_mul(columns, width));
    std::vector<double> norms(width);
    for (std::size_t j0 = 0; j0 < count; j0 += width) {
        if (j0 > 0 && options.check_cancelled) options.check_cancelled();
        const std::size_t block = std::min(width, count - j0);
        for (std::size_t jj = 0; jj < block; ++jj) {
            const Complex* entries = matrices.entries.data() + (j0 + jj) * m;
            const double norm = detail::frobenius_norm(entries, m);
            if (!std::isfinite(norm)) {
                throw InvalidInput(matrix_name(j0 + jj, options.single) +
                                   " is too large: its norm overflows");
            }
            norms[jj] = norm;
            Complex* target = targets.data() + jj * m;
            for (std::size_t p = 0; p < m; ++p) {
                target[p] = norm > 0.0 ? Complex{entries[p].real() / norm,
                                                 entries[p].imag() / norm}
                                       : Complex{0.0, 0.0};
            }
        }
        solve(targets.data(), block, solutions.data());
        for (std::size_t jj = 0; jj < block; ++jj) {
            writer.write(j0 + jj, norms[jj], solutions.data() + jj * columns,
                         detail::frobenius_norm(targets.data() + jj * m, m));
        }
    }
    return result;
}

}  // namespace zolva::tensors
