// Complete structure tensors as a consumer of the pair-expansion engine. The generators are
// scaled to unit norm first: rank, conditioning and the zero cut-off are then judged on a
// basis whose scale no longer matters, and the coefficients are scaled back at the end.
#include "tensors/structure_tensors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "lie_algebra/allocation.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/lapack.hpp"
#include "lie_algebra/matrix.hpp"
#include "lie_algebra/operand_buffer.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/row_parallel.hpp"

namespace zolva::tensors {

namespace {

constexpr double unit_roundoff = 0x1p-53;
/// The constant of the rounding estimate (see rounding_estimate).
constexpr double forward_constant = 8.0;

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

/// The basis in the form the engine expands in, and what the tensors need to know of it.
struct PreparedBasis {
    std::size_t n = 0;  ///< generators of the caller's basis
    std::size_t d = 0;
    std::vector<double> norms;  ///< ‖B_k‖, k < n
    MatrixBasis expansion;      ///< B_k / ‖B_k‖, then I/√d when the identity is added
    bool with_identity = false;
    ExpansionMethod method = ExpansionMethod::dense_batched;
    double condition = 1.0;  ///< κ of the expansion matrix
    double sigma_min = 1.0;  ///< its smallest singular value
    double gram_deviation = 0.0;  ///< η of the sparse method's inner products; 0 for dense
};

ComplexMatrix normalised_identity(std::size_t d) {
    ComplexMatrix identity(d, d);
    const double entry = 1.0 / std::sqrt(static_cast<double>(d));
    for (std::size_t r = 0; r < d; ++r) identity(r, r) = {entry, 0.0};
    return identity;
}

/// Singular values (and zgelsd's rank) of the expansion matrix of `basis`.
lapack::LeastSquaresSummary singular_values(const MatrixBasis& basis) {
    const ComplexMatrix matrix = expansion_matrix(basis);
    const std::size_t m = matrix.rows();
    const std::size_t n = matrix.cols();
    std::vector<Complex> a = operand_buffer<Complex>(matrix.size());
    std::copy_n(matrix.data(), matrix.size(), a.begin());
    // Any right-hand side will do: only the factorisation is wanted.
    std::vector<Complex> b = operand_buffer<Complex>(std::max<std::size_t>({1, m, n}),
                                                     Complex{1.0, 0.0});
    return lapack::zgelsd(m, n, 1, a.data(), std::max<std::size_t>(1, m), b.data(), b.size());
}

void set_conditioning(PreparedBasis& prepared, const lapack::LeastSquaresSummary& summary) {
    const auto& s = summary.singular_values;
    prepared.condition = s.front() / s.back();
    prepared.sigma_min = s.back();
}

void check_rank(const lapack::LeastSquaresSummary& summary, std::size_t n) {
    if (summary.rank < n) {
        throw InvalidInput("basis must be linearly independent: its numerical rank is " +
                           std::to_string(summary.rank) + " for " + std::to_string(n) +
                           " generators (judged on the generators scaled to unit norm)");
    }
}

/// Sparse method where the (normalised) expansion basis is orthogonal enough, else dense.
bool use_sparse_method(PreparedBasis& prepared) {
    const auto sparse = detail::try_sparse_orthogonal(prepared.expansion);
    if (!sparse) return false;
    prepared.method = ExpansionMethod::sparse_orthogonal;
    // Unit columns with normalised Gram deviation η: singular values within sqrt(1 ± η).
    prepared.condition = sparse->condition;
    prepared.sigma_min = sparse->sigma_min;
    prepared.gram_deviation = sparse->gram_deviation;
    return true;
}

PreparedBasis prepare(const StackedBasis& basis, bool anticommutator) {
    PreparedBasis prepared;
    prepared.n = basis.n;
    prepared.d = basis.d;
    const std::size_t m = checked_mul(basis.d, basis.d);
    prepared.expansion.reserve(basis.n + 1);
    for (std::size_t k = 0; k < basis.n; ++k) {
        const Complex* entries = basis.entries.data() + k * m;
        const double norm = detail::frobenius_norm(entries, m);
        if (!std::isfinite(norm)) {
            throw InvalidInput("basis generator " + std::to_string(k) +
                               " is too large: its norm overflows");
        }
        prepared.norms.push_back(norm);
        ComplexMatrix matrix(basis.d, basis.d);
        // A zero generator stays zero; the rank check names what that does.
        for (std::size_t p = 0; p < m; ++p) {
            matrix.data()[p] = norm > 0.0 ? Complex{entries[p].real() / norm,
                                                    entries[p].imag() / norm}
                                          : Complex{0.0, 0.0};
        }
        prepared.expansion.push_back(std::move(matrix));
    }

    const auto add_identity = [&] {
        prepared.expansion.push_back(normalised_identity(basis.d));
        prepared.with_identity = true;
    };
    const auto drop_identity = [&] {
        prepared.expansion.pop_back();
        prepared.with_identity = false;
    };
    // An orthogonal basis (with the identity, for anticommutators) is independent and as
    // well conditioned as its Gram matrix says: no SVD is needed.
    if (anticommutator) {
        add_identity();
        if (use_sparse_method(prepared)) return prepared;
        drop_identity();
    } else if (use_sparse_method(prepared)) {
        return prepared;
    }

    const lapack::LeastSquaresSummary own = singular_values(prepared.expansion);
    check_rank(own, basis.n);
    prepared.method = ExpansionMethod::dense_batched;
    prepared.gram_deviation = 0.0;
    set_conditioning(prepared, own);
    if (anticommutator) {
        // The identity joins the expansion unless it lies in the span of the basis.
        add_identity();
        const lapack::LeastSquaresSummary with_identity = singular_values(prepared.expansion);
        if (with_identity.rank > basis.n) {
            set_conditioning(prepared, with_identity);
            return prepared;
        }
        drop_identity();
        use_sparse_method(prepared);
    }
    return prepared;
}

/// An estimate of the rounding error of every normalised coefficient of a pair, against
/// the exact least-squares solution:
/// - the products: four complex sums of d terms of unit generators, 8(d+2)u, amplified by
///   1/σ_min;
/// - applying the factorisation to t: u·√(d + m + n)·‖t‖/σ_min, the typical growth of
///   rounding over that many operations (the engine's worst-case bound grows linearly and,
///   overstates the differences seen more and more with the dimension, by thousands at
///   d = 10; measured against the per-pair solve this estimate keeps a margin of 5 on
///   2 x 2 bases and above 30 from d = 4 on);
/// - the sparse method's inner products on a Gram matrix I + E: 2η/(1-η)·‖t‖/σ_min;
/// - the least-squares solution itself, LAPACK's first-order bound
///   |δy| ≤ c·u·(2κ/cos θ + κ²·tan θ)·‖y‖ with sin θ = ‖r‖/‖t‖, that is
///   c·u·‖y‖·(2κ‖t‖ + κ²‖r‖)/‖M·y‖. ‖M·y‖ = sqrt(‖t‖² − ‖r‖²) loses its accuracy where r is
///   nearly all of t; σ_min·‖y‖ bounds it from below there.
double rounding_estimate(const PreparedBasis& basis, double coefficient_norm, double target_norm,
                         double residual_norm) {
    const double d = static_cast<double>(basis.d);
    const double n = static_cast<double>(basis.expansion.size());
    const double eta = basis.gram_deviation;
    const double applied = 8.0 * (d + 2.0) * unit_roundoff +
                           (forward_constant * unit_roundoff * std::sqrt(d + d * d + n) +
                            2.0 * eta / (1.0 - eta)) *
                               target_norm;
    double solution = 0.0;
    if (coefficient_norm > 0.0) {
        const double fitted = std::sqrt(std::max(target_norm * target_norm -
                                                     residual_norm * residual_norm,
                                                 0.0));
        const double denominator = std::max(fitted, basis.sigma_min * coefficient_norm);
        const double kappa = basis.condition;
        solution = forward_constant * unit_roundoff * coefficient_norm *
                   (2.0 * kappa * target_norm + kappa * kappa * residual_norm) / denominator;
    }
    return applied / basis.sigma_min + solution;
}

std::string pair_name(std::size_t i, std::size_t j) {
    return "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
}

/// Fills the tensors from the engine's pairs: the cut-off, the checks, the scale.
class TensorWriter {
public:
    TensorWriter(const PreparedBasis& basis, const TensorOptions& options, bool anticommutator,
                 std::size_t row_start, std::size_t row_stop)
        : basis_(basis), options_(options), anticommutator_(anticommutator),
          row_start_(row_start) {
        const std::size_t n = basis.n;
        const std::size_t rows = row_stop - row_start;
        if (options.sparse) {
            // One list per row, each written by the one thread that computes the row.
            value_rows_.resize(rows);
            identity_rows_.resize(rows);
        } else {
            const std::size_t count = checked_mul(checked_mul(rows, n), n);
            ensure_result_fits(count, sizeof(Complex));
            values_.dense.assign(count, Complex{0.0, 0.0});
            if (anticommutator) {
                ensure_result_fits(checked_mul(rows, n), sizeof(Complex));
                identity_.dense.assign(rows * n, Complex{0.0, 0.0});
            }
        }
    }

    void write(const PairExpansion& pair) {
        const std::size_t n = basis_.n;
        double coefficient_norm2 = 0.0;
        double largest = 0.0;
        for (const Coefficient& c : pair.coefficients) {
            largest = std::max(largest, std::abs(c.value));
        }
        for (const Coefficient& c : pair.coefficients) {
            if (largest > 0.0) coefficient_norm2 += std::norm(c.value / largest);
        }
        const double coefficient_norm = std::sqrt(coefficient_norm2) * largest;
        const double error = rounding_estimate(basis_, coefficient_norm, pair.target_norm,
                                               pair.residual_norm);
        if (!(error < options_.rtol)) {
            throw InvalidInput(
                "basis is too ill-conditioned for rtol = " + format("%g", options_.rtol) +
                ": its condition number is " + format("%.3g", basis_.condition) +
                " (generators scaled to unit norm), so rounding could reach the zero cut-off; "
                "use a better conditioned basis or a larger rtol");
        }
        if (options_.check_closure && pair.residual_norm > options_.rtol) {
            throw InvalidInput(
                std::string(anticommutator_ ? "the anticommutator" : "the commutator") +
                " of generators " + pair_name(pair.i, pair.j) + " lies outside the span of the " +
                (anticommutator_ ? "basis and the identity" : "basis") + ": relative residual " +
                format("%.6g", pair.residual_norm) + " > rtol = " + format("%g", options_.rtol) +
                "; pass check_closure=False for the least-squares projection");
        }

        const double scale_i = basis_.norms[pair.i];
        const double scale_j = basis_.norms[pair.j];
        for (const Coefficient& c : pair.coefficients) {
            // |C|·‖B_k‖ <= rtol·‖B_i‖·‖B_j‖ is |y_k| <= rtol in the normalised basis.
            if (!(std::abs(c.value) > options_.rtol)) continue;
            if (c.k < n) {
                const double scale = scale_i / basis_.norms[c.k] * scale_j;
                store(values_, {pair.i, pair.j, c.k}, 3,
                      ((pair.i - row_start_) * n + pair.j) * n + c.k,
                      {c.value.real() * scale, c.value.imag() * scale});
            } else {
                // The identity column is I/√d: the coefficient of I is y/√d.
                const double scale =
                    scale_i * scale_j / std::sqrt(static_cast<double>(basis_.d));
                store(identity_, {pair.i, pair.j, 0}, 2, (pair.i - row_start_) * n + pair.j,
                      {c.value.real() * scale, c.value.imag() * scale});
            }
        }
    }

    CoefficientTensor take_values() { return gathered(values_, value_rows_); }
    CoefficientTensor take_identity() { return gathered(identity_, identity_rows_); }

private:
    void store(CoefficientTensor& tensor, std::array<std::size_t, 3> index, std::size_t rank,
               std::size_t offset, Complex value) {
        if (!options_.sparse) {
            tensor.dense[offset] = value;
            return;
        }
        CoefficientTensor& row = (&tensor == &values_ ? value_rows_ : identity_rows_)
            [index[0] - row_start_];
        for (std::size_t a = 0; a < rank; ++a) {
            row.index.push_back(static_cast<std::int64_t>(index[a]));
        }
        row.values.push_back(value);
    }

    /// The sparse rows joined in row order (the dense form is filled in place).
    static CoefficientTensor gathered(CoefficientTensor& whole,
                                      std::vector<CoefficientTensor>& rows) {
        if (rows.empty()) return std::move(whole);
        std::size_t entries = 0;
        std::size_t indices = 0;
        for (const CoefficientTensor& row : rows) {
            entries += row.values.size();
            indices += row.index.size();
        }
        CoefficientTensor joined;
        joined.values.reserve(entries);
        joined.index.reserve(indices);
        for (CoefficientTensor& row : rows) {
            joined.index.insert(joined.index.end(), row.index.begin(), row.index.end());
            joined.values.insert(joined.values.end(), row.values.begin(), row.values.end());
            row = {};
        }
        return joined;
    }

    const PreparedBasis& basis_;
    const TensorOptions& options_;
    bool anticommutator_;
    std::size_t row_start_;
    CoefficientTensor values_;
    CoefficientTensor identity_;
    std::vector<CoefficientTensor> value_rows_;
    std::vector<CoefficientTensor> identity_rows_;
};

void check_options(const StackedBasis& basis, const TensorOptions& options) {
    if (basis.n == 0 || basis.d == 0) {
        throw InvalidInput("basis must hold at least one generator of side at least 1");
    }
    if (basis.entries.size() != checked_mul(basis.n, checked_mul(basis.d, basis.d))) {
        throw Error("stacked basis: the entry count does not match n·d·d");
    }
    if (!(options.rtol > 0.0 && std::isfinite(options.rtol))) {
        throw InvalidInput("rtol must be a positive finite number");
    }
    if (options.row_start > std::min(options.row_stop, basis.n)) {
        throw InvalidInput("rows must satisfy 0 <= start <= stop <= n");
    }
}

/// Runs the engine over the rows asked for and returns the filled writer's tensors.
void compute(const StackedBasis& basis, const TensorOptions& options, PairProduct product,
             CoefficientTensor& values, CoefficientTensor* identity) {
    check_options(basis, options);
    const bool anticommutator = product != PairProduct::commutator;
    PreparedBasis prepared = prepare(basis, anticommutator);
    const std::size_t row_stop = std::min(options.row_stop, basis.n);
    TensorWriter writer(prepared, options, anticommutator, options.row_start, row_stop);

    ExpansionOptions engine;
    engine.method = prepared.method;
    engine.check_cancelled = options.check_cancelled;
    engine.row_start = options.row_start;
    engine.row_stop = row_stop;
    engine.product_count = basis.n;
    engine.residuals = true;
    engine.threads = options.threads > 0 ? options.threads : detail::available_threads();
    expand_pair_products(prepared.expansion, product, engine, [&](const PairExpansion& pair) {
        writer.write(pair);
        return true;
    });
    // The scaled copy of the basis goes before the sparse rows are gathered: at that
    // point the rows and their joined form exist together.
    prepared.expansion = {};
    values = writer.take_values();
    if (identity) *identity = writer.take_identity();
}

}  // namespace

CoefficientTensor structure_constants(const StackedBasis& basis, const TensorOptions& options) {
    CoefficientTensor values;
    compute(basis, options, PairProduct::commutator, values, nullptr);
    return values;
}

AnticommutatorTensors anticommutator_constants(const StackedBasis& basis,
                                               const TensorOptions& options) {
    AnticommutatorTensors tensors;
    compute(basis, options, PairProduct::whole_anticommutator, tensors.a, &tensors.t);
    return tensors;
}

}  // namespace zolva::tensors
