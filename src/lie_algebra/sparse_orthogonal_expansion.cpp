// Pair expansions in a sparse orthogonal basis: each product is formed from the non-zero
// entries only, and each coefficient is a scaled inner product touching only the
// generators that share a position with the product. Pairs whose products are
// structurally zero are not visited; monomial bases take a path of O(d) per pair.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/sparse_pair_worker.hpp"
#include "parallel/row_parallel.hpp"

namespace zolva::detail {

namespace {

/// target += sign·(A·B), over the non-zero entries of A and B.
void add_product(const SparseMatrix& a, const SparseMatrix& b, std::size_t d, double sign,
                 SparseAccumulator& target) {
    const std::size_t end = a.end();
    for (std::size_t e = a.begin(); e < end; ++e) {
        const SparseEntry& left = a.entries[e];
        const std::size_t row = a.entry_rows[e] * d;
        const std::size_t q = left.index;
        for (std::size_t f = b.row_start[q]; f < b.row_start[q + 1]; ++f) {
            const SparseEntry& right = b.entries[f];
            const Complex term = cmul(left.value, right.value);
            target.add(row + right.index, Complex{sign * term.real(), sign * term.imag()});
        }
    }
}

/// ‖t‖ from the plain sum of squares of its touched entries, taken in order.
double touched_norm(const SparseAccumulator& t, double sum_of_squares) {
    if (is_plain_sum_of_squares(sum_of_squares)) return std::sqrt(sum_of_squares);
    const std::span<const std::size_t> touched = t.touched();
    return scaled_frobenius_norm(touched.size(),
                                 [&](std::size_t e) { return t[touched[e]]; });
}

/// ‖t − Σ_k x_k·B_k‖ over the non-zero entries of t and of the generators with a
/// coefficient; `target` holds t and is left holding the residual.
double residual_norm(const SparseOrthogonalBasis& basis, SparseAccumulator& target,
                     const std::vector<Coefficient>& coefficients) {
    const std::size_t d = basis.d;
    for (const Coefficient& c : coefficients) {
        const SparseMatrix generator = basis.matrix(c.k);
        for (std::size_t e = generator.begin(); e < generator.end(); ++e) {
            const Complex term = cmul(c.value, generator.entries[e].value);
            target.add(generator.entry_rows[e] * d + generator.entries[e].index,
                       {-term.real(), -term.imag()});
        }
    }
    double sum = 0.0;
    for (std::size_t p : target.touched()) {
        const Complex value = target[p];
        sum += value.real() * value.real() + value.imag() * value.imag();
    }
    return touched_norm(target, sum);
}

/// Monomial results kept for the turned pairs take at most this much memory.
constexpr std::size_t turned_results_limit = std::size_t{64} << 20;

}  // namespace

SparsePairWorker::SparsePairWorker(const SparseOrthogonalBasis& basis, PairProduct product,
                                   bool residuals, bool pairs_in_order)
    : basis_(basis),
      symmetric_(product != PairProduct::commutator),
      remove_identity_(product == PairProduct::anticommutator),
      residuals_(residuals),
      identity_entry_(identity_part_entry(basis.d)),
      target_(basis.d * basis.d),
      x_(basis.n) {
    const std::size_t upper_pairs = basis.n * (basis.n - 1) / 2;
    reuse_turned_ = pairs_in_order && symmetric_ && basis.monomial && basis.n > 1 &&
                    upper_pairs <= turned_results_limit / (sizeof(MonomialPair) + 1);
    if (reuse_turned_) {
        turned_.resize(upper_pairs);
        turned_known_.assign(upper_pairs, 0);
    }
}

SparsePairWorker::~SparsePairWorker() = default;

bool SparsePairWorker::expand(std::size_t i, std::size_t j, PairExpansion& pair) {
    const std::size_t d = basis_.d;
    const bool diagonal_identity = remove_identity_ && i == j;
    // Both products structurally zero: t = 0 exactly, every coefficient 0.
    if (!diagonal_identity &&
        !shares_support(basis_.column_support(i), basis_.row_support(j)) &&
        !shares_support(basis_.column_support(j), basis_.row_support(i))) {
        return false;
    }
    const double sign = symmetric_ ? 1.0 : -1.0;
    coefficients_.clear();
    pair.i = i;
    pair.j = j;
    pair.residual_norm = 0.0;
    if (basis_.monomial) {
        const Complex identity = diagonal_identity ? identity_entry_ : Complex{0.0, 0.0};
        std::optional<MonomialPair> fast;
        if (reuse_turned_ && i > j && turned_known_[turned_index(j, i)]) {
            fast = turned_[turned_index(j, i)];
        } else {
            fast = expand_monomial_pair(*basis_.monomial, i, j, sign, identity, monomial_scratch_);
            if (reuse_turned_ && i < j && fast) {
                turned_[turned_index(i, j)] = *fast;
                turned_known_[turned_index(i, j)] = 1;
            }
        }
        if (fast) {
            if (fast->zero) return false;
            if (!fast->rounding_only) coefficients_.push_back({fast->k, fast->x});
            pair.coefficients = coefficients_;
            pair.target_norm = fast->target_norm;
            pair.residual_norm = fast->residual_norm;
            // The coefficients left out hold what the residual leaves, amplified at most by
            // 1/σ_min.
            pair.error_bound = basis_.error_bound(i, j, fast->target_norm) +
                               fast->residual_norm / basis_.sigma_min;
            return true;
        }
    }

    const SparseMatrix a = basis_.matrix(i);
    const SparseMatrix b = basis_.matrix(j);
    add_product(a, b, d, 1.0, target_);
    add_product(b, a, d, sign, target_);
    if (diagonal_identity) {
        const Complex minus{-identity_entry_.real(), -identity_entry_.imag()};
        for (std::size_t r = 0; r < d; ++r) target_.add(r * d + r, minus);
    }
    double sum = 0.0;
    bool zero = true;
    for (std::size_t p : target_.touched()) {
        const Complex value = target_[p];
        if (value.real() == 0.0 && value.imag() == 0.0) continue;
        zero = false;
        sum += value.real() * value.real() + value.imag() * value.imag();
        for (const SparseEntry& weight : basis_.weights_at(p)) {
            x_.add(weight.index, cmul(weight.value, value));
        }
    }
    if (zero) {  // the products cancel exactly, as those of commuting generators do
        target_.clear();
        return false;
    }
    pair.target_norm = touched_norm(target_, sum);
    x_.sort_touched();
    for (std::size_t k : x_.touched()) coefficients_.push_back({k, x_[k]});
    pair.coefficients = coefficients_;
    pair.error_bound = basis_.error_bound(i, j, pair.target_norm);
    if (residuals_) {
        pair.residual_norm = residual_norm(basis_, target_, coefficients_);
    }
    target_.clear();
    x_.clear();
    return true;
}

void expand_sparse_orthogonal(const MatrixBasis& dense_basis, const SparseOrthogonalBasis& basis,
                              PairProduct product, const ExpansionOptions& options,
                              const PairVisitor& visit) {
    const bool symmetric = product != PairProduct::commutator;
    const std::size_t products = std::min(options.product_count, basis.n);
    const std::size_t row_start = options.row_start;
    const std::size_t row_stop = std::min(options.row_stop, products);
    auto make_work = [&](std::size_t from_column, std::size_t to_column) -> RowWork {
        struct State {
            SparsePairWorker worker;
            ReferencePair reference;
            PairExpansion pair{};
        };
        // One thread takes the rows in order.
        const bool pairs_in_order = options.threads <= 1 && !options.mirror_pairs;
        auto state = std::make_shared<State>(
            State{SparsePairWorker(basis, product, options.residuals, pairs_in_order),
                  ReferencePair(dense_basis, product), {}});
        return [&, state, from_column, to_column](std::size_t i) {
            const std::size_t first = options.mirror_pairs ? i : 0;
            for (std::size_t j = std::max(first, from_column); j < to_column; ++j) {
                if (!symmetric && j == i) continue;
                if (!state->worker.expand(i, j, state->pair)) continue;
                visit_or_recompute(visit, state->reference, state->pair);
            }
        };
    };
    for_each_pair_row(row_start, row_stop, products, options.mirror_pairs, options.threads,
                      options.check_cancelled, make_work, options.row_visited);
}

}  // namespace zolva::detail
