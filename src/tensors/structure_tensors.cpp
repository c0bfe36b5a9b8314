// Complete structure tensors as a consumer of the pair-expansion engine. The products are
// expanded in the prepared basis (generators scaled to unit norm), and the coefficients
// are scaled back at the end.
#include "tensors/structure_tensors.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "lie_algebra/allocation.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/row_parallel.hpp"
#include "tensors/prepared_basis.hpp"

namespace zolva::tensors {

namespace {

/// Below this many products' worth of entries (rows · n · d²) a call runs on one thread.
constexpr double small_work = 4e6;

/// The norm of a coefficient vector, scaled against under- and overflow.
double scaled_norm(std::span<const Coefficient> coefficients) {
    double largest = 0.0;
    for (const Coefficient& c : coefficients) {
        largest = std::max({largest, std::fabs(c.value.real()), std::fabs(c.value.imag())});
    }
    if (largest == 0.0) return 0.0;
    double sum = 0.0;
    for (const Coefficient& c : coefficients) sum += std::norm(c.value / largest);
    return std::sqrt(sum) * largest;
}

std::string pair_name(std::size_t i, std::size_t j) {
    std::string name = "(";
    name.append(std::to_string(i)).append(", ").append(std::to_string(j)).append(")");
    return name;
}

/// Fills the tensors from the engine's pairs: the cut-off, the checks, the scale.
class TensorWriter {
public:
    /// `turned_pairs`: the engine hands over pairs turned round (ExpansionOptions::mirror_pairs).
    TensorWriter(const PreparedBasis& basis, const TensorOptions& options, bool anticommutator,
                 std::size_t row_start, std::size_t row_stop, bool turned_pairs)
        : basis_(basis), options_(options), anticommutator_(anticommutator),
          row_start_(row_start), row_stop_(row_stop), turned_pairs_(turned_pairs) {
        const std::size_t n = basis.n;
        const std::size_t rows = row_stop - row_start;
        if (options.sparse) {
            // Lists kept with each row, written only by the one thread that computes the row.
            value_rows_.resize(rows);
            identity_rows_.resize(rows);
            row_finished_.assign(rows, 0);
        } else {
            const std::size_t count = checked_mul(checked_mul(rows, n), n);
            ensure_result_fits(count, sizeof(Complex));
            values_.dense = ResultBuffer<Complex>::zeroed(count);
            if (anticommutator) {
                ensure_result_fits(checked_mul(rows, n), sizeof(Complex));
                identity_.dense = ResultBuffer<Complex>::zeroed(rows * n);
            }
        }
    }

    void write(const PairExpansion& pair) {
        const std::size_t n = basis_.n;
        double coefficient_norm2 = 0.0;
        for (const Coefficient& c : pair.coefficients) coefficient_norm2 += std::norm(c.value);
        const double coefficient_norm = std::sqrt(coefficient_norm2) >= 0x1p-450 &&
                                                std::sqrt(coefficient_norm2) <= 0x1p450
                                            ? std::sqrt(coefficient_norm2)
                                            : scaled_norm(pair.coefficients);
        const double error = rounding_estimate(basis_, coefficient_norm, pair.target_norm,
                                               pair.residual_norm);
        check_rounding(basis_, error, options_.rtol);
        if (options_.check_closure && pair.residual_norm > options_.rtol) {
            throw InvalidInput(
                std::string(anticommutator_ ? "the anticommutator" : "the commutator") +
                " of generators " + pair_name(pair.i, pair.j) + " lies outside the span of the " +
                (anticommutator_ ? "basis and the identity" : "basis") + ": relative residual " +
                format_number("%.6g", pair.residual_norm) + " > rtol = " + format_number("%g", options_.rtol) +
                "; pass check_closure=False for the least-squares projection");
        }

        // A pair turned round into row i from row j < i of this call, on row j's thread:
        // kept with row j until row i is appended.
        const bool turned = options_.sparse && turned_pairs_ && pair.i > pair.j &&
                            pair.j >= row_start_ && pair.j < row_stop_;
        if (turned) {
            value_rows_[pair.j - row_start_].begin_turned(pair.i);
            identity_rows_[pair.j - row_start_].begin_turned(pair.i);
        }
        const double scale_i = basis_.norms[pair.i];
        const double scale_j = basis_.norms[pair.j];
        for (const Coefficient& c : pair.coefficients) {
            // |C|·‖B_k‖ <= rtol·‖B_i‖·‖B_j‖ is |y_k| <= rtol in the normalised basis.
            if (!above_cutoff(c.value, options_.rtol)) continue;
            if (c.k < n) {
                // In an order that does not depend on which of i, j comes first, so that
                // C[j, i] is exactly -C[i, j] where the pair was turned round.
                const double scale = std::max(scale_i, scale_j) / basis_.norms[c.k] *
                                     std::min(scale_i, scale_j);
                store(values_, {pair.i, pair.j, c.k}, 3,
                      ((pair.i - row_start_) * n + pair.j) * n + c.k,
                      {c.value.real() * scale, c.value.imag() * scale}, turned);
            } else {
                // The identity column is I/√d: the coefficient of I is y/√d.
                const double scale =
                    scale_i * scale_j / std::sqrt(static_cast<double>(basis_.d));
                store(identity_, {pair.i, pair.j, 0}, 2, (pair.i - row_start_) * n + pair.j,
                      {c.value.real() * scale, c.value.imag() * scale}, turned);
            }
        }
        if (turned) {
            value_rows_[pair.j - row_start_].end_turned();
            identity_rows_[pair.j - row_start_].end_turned();
        }
    }

    /// Appends row i, and every finished row after it, to the sparse result once the rows
    /// before it are in: the result is written once, in row order, while rows are computed.
    void row_finished(std::size_t i) {
        std::lock_guard<std::mutex> lock(append_mutex_);
        row_finished_[i - row_start_] = 1;
        while (next_row_ < row_finished_.size() && row_finished_[next_row_]) {
            append_row(next_row_++);
        }
    }

    CoefficientTensor take_values() {
        flush_rows();
        return std::move(values_);
    }
    CoefficientTensor take_identity() {
        flush_rows();
        return std::move(identity_);
    }

private:
    /// Entries kept with row j of a sparse tensor, indices (rank per entry) and values: those
    /// of its own pairs (j, i'), in order of i', and those of the pairs it turned round into
    /// later rows i, in order of i, with where each such pair's entries lie. Only the thread
    /// that computes row j writes them.
    // A cache line of its own: neighbouring rows are written by different threads.
    struct alignas(64) RowEntries {
        struct TurnedPair {
            std::size_t i, begin, end;
        };
        std::vector<std::int64_t> index, turned_index;
        std::vector<Complex> values, turned_values;
        std::vector<TurnedPair> turned;
        std::size_t next_turned = 0;  ///< the first turned pair not yet appended

        void begin_turned(std::size_t i) { turned.push_back({i, turned_values.size(), 0}); }
        /// Once half of them are appended, the appended pairs' memory is given back.
        void drop_appended(std::size_t rank) {
            if (next_turned == turned.size()) {
                *this = RowEntries{};
                return;
            }
            if (next_turned < 32 || 2 * next_turned < turned.size()) return;
            const std::size_t offset = turned[next_turned].begin;
            turned.erase(turned.begin(), turned.begin() + static_cast<std::ptrdiff_t>(next_turned));
            for (TurnedPair& pair : turned) {
                pair.begin -= offset;
                pair.end -= offset;
            }
            next_turned = 0;
            turned_values.erase(turned_values.begin(),
                                turned_values.begin() + static_cast<std::ptrdiff_t>(offset));
            turned_index.erase(turned_index.begin(),
                               turned_index.begin() + static_cast<std::ptrdiff_t>(offset * rank));
            turned.shrink_to_fit();
            turned_values.shrink_to_fit();
            turned_index.shrink_to_fit();
        }
        void end_turned() {
            turned.back().end = turned_values.size();
            if (turned.back().end == turned.back().begin) turned.pop_back();
        }
    };

    void store(CoefficientTensor& tensor, std::array<std::size_t, 3> index, std::size_t rank,
               std::size_t offset, Complex value, bool turned) {
        if (!options_.sparse) {
            tensor.dense[offset] = value;
            return;
        }
        std::vector<RowEntries>& rows = &tensor == &values_ ? value_rows_ : identity_rows_;
        // A turned pair (i, j) stays with row j, whose thread is the one storing it.
        RowEntries& row = rows[(turned ? index[1] : index[0]) - row_start_];
        std::vector<std::int64_t>& indices = turned ? row.turned_index : row.index;
        for (std::size_t a = 0; a < rank; ++a) {
            indices.push_back(static_cast<std::int64_t>(index[a]));
        }
        (turned ? row.turned_values : row.values).push_back(value);
    }

    /// Row r in order of j: its own pairs with j below the rows of this call, the pairs that
    /// rows j < i of this call turned round into it (all finished: rows are appended in
    /// order), then its own pairs from j = i on.
    void append_row(std::size_t r) {
        const std::size_t i = row_start_ + r;
        for (auto [rows, tensor, rank] : {std::tuple{&value_rows_, &values_, std::size_t{3}},
                                          std::tuple{&identity_rows_, &identity_, std::size_t{2}}}) {
            RowEntries& row = (*rows)[r];
            std::size_t split = 0;
            while (split < row.values.size() &&
                   static_cast<std::size_t>(row.index[split * rank + 1]) < i) {
                ++split;
            }
            tensor->index.append(row.index.data(), split * rank);
            tensor->values.append(row.values.data(), split);
            for (std::size_t source = 0; source < r; ++source) {
                RowEntries& from = (*rows)[source];
                if (from.next_turned == from.turned.size()) continue;
                const RowEntries::TurnedPair& pair = from.turned[from.next_turned];
                if (pair.i != i) continue;
                tensor->index.append(from.turned_index.data() + pair.begin * rank,
                                     (pair.end - pair.begin) * rank);
                tensor->values.append(from.turned_values.data() + pair.begin,
                                      pair.end - pair.begin);
                ++from.next_turned;
                from.drop_appended(rank);
            }
            tensor->index.append(row.index.data() + split * rank,
                                 (row.values.size() - split) * rank);
            tensor->values.append(row.values.data() + split, row.values.size() - split);
            row.index = {};
            row.values = {};
            row.drop_appended(rank);
        }
    }

    /// Rows not yet appended, in order (all of them where no row was reported finished).
    void flush_rows() {
        std::lock_guard<std::mutex> lock(append_mutex_);
        while (next_row_ < value_rows_.size()) append_row(next_row_++);
    }

    const PreparedBasis& basis_;
    const TensorOptions& options_;
    bool anticommutator_;
    std::size_t row_start_;
    std::size_t row_stop_;
    bool turned_pairs_;
    CoefficientTensor values_;
    CoefficientTensor identity_;
    std::vector<RowEntries> value_rows_;
    std::vector<RowEntries> identity_rows_;
    std::vector<unsigned char> row_finished_;
    std::size_t next_row_ = 0;
    std::mutex append_mutex_;
};

void check_options(const StackedBasis& basis, const TensorOptions& options) {
    check_basis(basis);
    check_rtol(options.rtol);
    if (options.row_start > std::min(options.row_stop, basis.n)) {
        throw InvalidInput("rows must satisfy 0 <= start <= stop <= n");
    }
}

/// Runs the engine over the rows asked for and returns the filled writer's tensors.
void compute(StackedBasis basis, const TensorOptions& options, PairProduct product,
             CoefficientTensor& values, CoefficientTensor* identity) {
    // The same bits for any thread count, OpenBLAS's own included.
    const detail::SingleThreadedBlas single_threaded_blas;
    check_options(basis, options);
    const bool anticommutator = product != PairProduct::commutator;
    PreparedBasis prepared = prepare(basis, anticommutator);
    basis = StackedBasis{};  // the scaled copy is all that is used from here on
    const std::size_t row_stop = std::min(options.row_stop, prepared.n);
    // Pairs (i, j) with i > j come from (j, i) turned round: half the products are formed.
    const bool turned_pairs = prepared.method == ExpansionMethod::sparse_orthogonal;
    TensorWriter writer(prepared, options, anticommutator, options.row_start, row_stop,
                        turned_pairs);

    ExpansionOptions engine;
    engine.method = prepared.method;
    engine.check_cancelled = options.check_cancelled;
    engine.row_start = options.row_start;
    engine.row_stop = row_stop;
    engine.product_count = prepared.n;
    engine.residuals = true;
    engine.threads = options.threads > 0 ? options.threads : detail::available_threads();
    // Starting threads costs tens of microseconds: small algebras stay on the caller's.
    const double work = static_cast<double>(row_stop - options.row_start) *
                        static_cast<double>(prepared.n) *
                        static_cast<double>(prepared.d * prepared.d);
    if (options.threads == 0 && work < small_work) engine.threads = 1;
    engine.sparse_basis = prepared.sparse;
    engine.mirror_pairs = turned_pairs;
    if (options.sparse) engine.row_finished = [&](std::size_t i) { writer.row_finished(i); };
    expand_pair_products(prepared.expansion, product, engine, [&](const PairExpansion& pair) {
        writer.write(pair);
        return true;
    });
    prepared.expansion = {};
    prepared.sparse = nullptr;
    engine.sparse_basis = nullptr;
    values = writer.take_values();
    if (identity) *identity = writer.take_identity();
}

}  // namespace

CoefficientTensor structure_constants(StackedBasis basis, const TensorOptions& options) {
    CoefficientTensor values;
    compute(std::move(basis), options, PairProduct::commutator, values, nullptr);
    return values;
}

AnticommutatorTensors anticommutator_constants(StackedBasis basis,
                                               const TensorOptions& options) {
    AnticommutatorTensors tensors;
    compute(std::move(basis), options, PairProduct::whole_anticommutator, tensors.a, &tensors.t);
    return tensors;
}

}  // namespace zolva::tensors
