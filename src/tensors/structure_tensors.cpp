// Complete structure tensors as a consumer of the pair-expansion engine. The products are
// expanded in the prepared basis (generators scaled to unit norm), and the coefficients
// are scaled back at the end.
#include "tensors/structure_tensors.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/allocation.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "parallel/row_parallel.hpp"
#include "tensors/prepared_basis.hpp"
#include "tensors/sparse_rows.hpp"

namespace zolva::tensors {

namespace {

/// Below this many products' worth of entries (rows · n · d²) a call runs on one thread.
constexpr double small_work = 4e6;

/// The norm of a coefficient vector, scaled against under- and overflow where needed.
double coefficient_norm(std::span<const Coefficient> coefficients) {
    double sum = 0.0;
    for (const Coefficient& c : coefficients) sum += std::norm(c.value);
    if (detail::is_plain_sum_of_squares(sum)) return std::sqrt(sum);
    return detail::scaled_frobenius_norm(coefficients.size(),
                                         [&](std::size_t e) { return coefficients[e].value; });
}

std::string pair_name(std::size_t i, std::size_t j) {
    std::string name = "(";
    name.append(std::to_string(i)).append(", ").append(std::to_string(j)).append(")");
    return name;
}

/// Fills the tensors from the engine's pairs: the cut-off, the checks, the scale.
class TensorWriter {
public:
    /// The engine hands over each unordered pair once (ExpansionOptions::mirror_pairs).
    TensorWriter(const PreparedBasis& basis, const TensorOptions& options, bool anticommutator,
                 std::size_t row_start, std::size_t row_stop)
        : basis_(basis), estimate_(basis), options_(options), anticommutator_(anticommutator),
          row_start_(row_start), row_stop_(row_stop),
          // The sparse form's rows; none where the tensors are dense.
          value_rows_(row_start, options.sparse ? row_stop - row_start : 0, 3),
          identity_rows_(row_start, options.sparse ? row_stop - row_start : 0, 2) {
        const std::size_t n = basis.n;
        const std::size_t rows = row_stop - row_start;
        if (!options.sparse) {
            const std::size_t count = checked_mul(checked_mul(rows, n), n);
            ensure_result_fits(count, sizeof(Complex));
            values_.dense = ResultBuffer<Complex>::zeroed(count);
            if (anticommutator) {
                ensure_result_fits(checked_mul(rows, n), sizeof(Complex));
                identity_.dense = ResultBuffer<Complex>::zeroed(rows * n);
            }
        }
    }

    /// The pair (i, j), i <= j, stored as (i, j) where row i is asked for and turned round
    /// as (j, i) where row j is: the coefficients of [B_j, B_i] are those of [B_i, B_j]
    /// negated, of {B_j, B_i} the same.
    void write(const PairExpansion& pair) {
        const std::size_t n = basis_.n;
        const bool own = in_rows(pair.i);
        const bool turned = pair.j != pair.i && in_rows(pair.j);
        const ExpansionLines lines = expansion_lines(
            basis_, estimate_, options_.rtol, coefficient_norm(pair.coefficients),
            pair.target_norm, pair.residual_norm, options_.check_closure);
        if (options_.check_closure && pair.residual_norm > lines.span) {
            throw InvalidInput(
                std::string(anticommutator_ ? "the anticommutator" : "the commutator") +
                " of generators " + (own ? pair_name(pair.i, pair.j) : pair_name(pair.j, pair.i)) +
                " lies outside the span of the " +
                (anticommutator_ ? "basis and the identity" : "basis") + ": relative residual " +
                format_number("%.6g", pair.residual_norm) + " > " +
                (options_.rtol ? "rtol = " + format_number("%g", *options_.rtol)
                               : "the tolerance " + format_number("%.3g", lines.span)) +
                "; pass check_closure=False for the least-squares projection");
        }

        // Row j's entries are kept with row i, whose thread this is (row i lies in this
        // call's rows or below them).
        const bool kept_with_row_i = options_.sparse && turned;
        if (kept_with_row_i) {
            value_rows_.begin_turned(pair.j, pair.i);
            identity_rows_.begin_turned(pair.j, pair.i);
        }
        const double turn = anticommutator_ ? 1.0 : -1.0;
        const double scale_i = basis_.norms[pair.i];
        const double scale_j = basis_.norms[pair.j];
        for (const Coefficient& c : pair.coefficients) {
            // |C|·‖B_k‖ <= rtol·‖B_i‖·‖B_j‖ is |y_k| <= rtol in the normalised basis.
            if (!above_cutoff(c.value, lines.cutoff)) continue;
            // The scales in an order that does not depend on which of i, j comes first.
            const bool identity = c.k == n;
            const double scale = identity ? scale_i * scale_j /
                                                std::sqrt(static_cast<double>(basis_.d))
                                          : std::max(scale_i, scale_j) / basis_.norms[c.k] *
                                                std::min(scale_i, scale_j);
            const Complex value{c.value.real() * scale, c.value.imag() * scale};
            // Scaled back, a coefficient may underflow: a zero is no entry.
            if (value == Complex{0.0, 0.0}) continue;
            // The identity column is I/√d: the coefficient of I is y/√d.
            CoefficientTensor& tensor = identity ? identity_ : values_;
            SparseRows& rows = identity ? identity_rows_ : value_rows_;
            const std::size_t k = identity ? 0 : c.k;
            const std::size_t width = identity ? 1 : n;
            if (own) {
                store(tensor, rows, pair.i, pair.j, k, width, value, false);
            }
            if (turned) {
                store(tensor, rows, pair.j, pair.i, k, width,
                      {turn * value.real(), turn * value.imag()}, kept_with_row_i);
            }
        }
        if (kept_with_row_i) {
            value_rows_.end_turned(pair.i);
            identity_rows_.end_turned(pair.i);
        }
    }

    /// Row `row` has given all its pairs (on its thread): the sparse form settles it.
    void row_visited(std::size_t row) {
        value_rows_.settle(row);
        identity_rows_.settle(row);
    }

    /// The results: dense ones as they are, sparse ones gathered in order on `threads`.
    CoefficientTensor take_values(unsigned threads) { return take(values_, value_rows_, threads); }
    CoefficientTensor take_identity(unsigned threads) {
        return take(identity_, identity_rows_, threads);
    }

private:
    bool in_rows(std::size_t row) const { return row >= row_start_ && row < row_stop_; }

    /// Entry (row, column, k) of a tensor whose rows hold `width` entries per column.
    void store(CoefficientTensor& tensor, SparseRows& rows, std::size_t row, std::size_t column,
               std::size_t k, std::size_t width, Complex value, bool kept_with_column_row) {
        if (!options_.sparse) {
            tensor.dense[((row - row_start_) * basis_.n + column) * width + k] = value;
        } else if (kept_with_column_row) {
            rows.add_turned(column, k, value);
        } else {
            rows.add(row, column, k, value);
        }
    }

    CoefficientTensor take(CoefficientTensor& tensor, SparseRows& rows, unsigned threads) {
        if (options_.sparse) {
            SparseTensor gathered = rows.gather(threads, options_.check_cancelled);
            tensor.index = std::move(gathered.index);
            tensor.values = std::move(gathered.values);
        }
        return std::move(tensor);
    }

    const PreparedBasis& basis_;
    const RoundingEstimate estimate_;
    const TensorOptions& options_;
    bool anticommutator_;
    std::size_t row_start_;
    std::size_t row_stop_;
    CoefficientTensor values_;
    CoefficientTensor identity_;
    SparseRows value_rows_;
    SparseRows identity_rows_;
};

/// Runs the engine over the rows asked for and returns the filled writer's tensors.
void compute(TensorInput input, const TensorOptions& options, PairProduct product,
             CoefficientTensor& values, CoefficientTensor* identity) {
    const bool anticommutator = product != PairProduct::commutator;
    const std::size_t row_stop = std::min(options.row_stop, input.basis.n);
    const unsigned threads = input.threads;
    if (options.row_start >= row_stop) {
        // No rows: nothing is expanded, so nothing is factorised.
        PreparedBasis none;
        none.n = input.basis.n;
        none.d = input.basis.d;
        TensorWriter writer(none, options, anticommutator, options.row_start, row_stop);
        values = writer.take_values(1);
        if (identity) *identity = writer.take_identity(1);
        return;
    }
    PreparedBasis prepared = prepare(std::move(input.basis), anticommutator, options.rtol,
                                     threads, options.check_cancelled);
    TensorWriter writer(prepared, options, anticommutator, options.row_start, row_stop);

    ExpansionOptions engine;
    engine.method = prepared.method;
    engine.check_cancelled = options.check_cancelled;
    engine.row_start = options.row_start;
    engine.row_stop = row_stop;
    engine.product_count = prepared.n;
    engine.residuals = true;
    engine.threads = threads;
    engine.sparse_basis = prepared.sparse;
    engine.pseudo_inverse = prepared.inverse;
    // Pairs (i, j) with i > j come from (j, i) turned round: half the products are formed.
    engine.mirror_pairs = true;
    if (options.sparse) engine.row_visited = [&](std::size_t row) { writer.row_visited(row); };
    expand_pair_products(prepared.expansion, product, engine, [&](const PairExpansion& pair) {
        writer.write(pair);
        return true;
    });
    prepared.expansion = {};
    prepared.memory = nullptr;
    prepared.sparse = nullptr;
    prepared.inverse = nullptr;
    engine.sparse_basis = nullptr;
    engine.pseudo_inverse = nullptr;
    values = writer.take_values(engine.threads);
    if (identity) *identity = writer.take_identity(engine.threads);
}

}  // namespace

TensorInput read_basis(StackedView basis, const TensorOptions& options) {
    check_basis(basis);
    check_rtol(options.rtol);
    if (options.row_start > std::min(options.row_stop, basis.n)) {
        throw InvalidInput("rows must satisfy 0 <= start <= stop <= n");
    }
    // A dense result that cannot fit is refused before any work.
    const std::size_t rows = std::min(options.row_stop, basis.n) - options.row_start;
    if (!options.sparse) ensure_result_fits(checked_mul(checked_mul(rows, basis.n), basis.n),
                                            sizeof(Complex));
    // Starting threads costs tens of microseconds: small algebras stay on the caller's,
    // without asking the system for its CPUs either.
    const double work = static_cast<double>(std::min(options.row_stop, basis.n) -
                                            options.row_start) *
                        static_cast<double>(basis.n) * static_cast<double>(basis.d * basis.d);
    const unsigned threads = options.threads > 0 ? options.threads
                             : work < small_work ? 1u
                                                 : detail::available_threads();
    return {scale_generators(basis, threads), threads};
}

CoefficientTensor structure_constants(TensorInput input, const TensorOptions& options) {
    CoefficientTensor values;
    compute(std::move(input), options, PairProduct::commutator, values, nullptr);
    return values;
}

AnticommutatorTensors anticommutator_constants(TensorInput input,
                                               const TensorOptions& options) {
    AnticommutatorTensors tensors;
    compute(std::move(input), options, PairProduct::whole_anticommutator, tensors.a, &tensors.t);
    return tensors;
}

}  // namespace zolva::tensors
