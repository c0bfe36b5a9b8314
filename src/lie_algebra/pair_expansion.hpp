// Expansion of every pair product B_i·B_j ± B_j·B_i of a basis, visited pair by pair.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "lie_algebra/basis_analysis.hpp"
#include "linalg/complex.hpp"
#include "linalg/matrix.hpp"
#include "parallel/cancellation.hpp"

namespace zolva {

namespace detail {
struct SparseOrthogonalBasis;
struct PseudoInverse;
}

enum class PairProduct {
    commutator,            ///< B_i·B_j - B_j·B_i for i != j
    anticommutator,        ///< B_i·B_j + B_j·B_i for all i, j, minus I/d when i == j
    whole_anticommutator,  ///< B_i·B_j + B_j·B_i for all i, j
};

struct ExpansionOptions {
    ExpansionMethod method = ExpansionMethod::automatic;
    CancellationCheck check_cancelled;
    /// Entries of each working buffer of the dense method: pairs go by blocks this large.
    std::size_t dense_buffer_entries = std::size_t{1} << 22;
    /// Only the pairs with i in [row_start, row_stop) (clamped to the products) are visited.
    std::size_t row_start = 0;
    std::size_t row_stop = SIZE_MAX;
    /// Products are formed of the first product_count matrices only; the expansion uses
    /// them all (a consumer may append matrices that no product uses). Batched methods only.
    std::size_t product_count = SIZE_MAX;
    /// Also compute ‖t − M·x‖ for every pair. Batched methods only.
    bool residuals = false;
    /// Threads the batched methods may spread rows over; the visitor is then called from
    /// all of them at once, for different rows, and must allow that.
    unsigned threads = 1;
    /// Batched methods: each unordered pair is expanded and visited once, as (i, j) with
    /// i <= j. First each row i below row_start gives, on its own thread, its pairs with j
    /// in [row_start, row_stop); then each row i in [row_start, row_stop) gives its pairs
    /// from j = i on. The visitor turns (i, j) round into (j, i) where it needs that: the
    /// coefficients of [B_j, B_i] are those of [B_i, B_j] negated, of {B_j, B_i} the same.
    /// Results are the same whichever rows a call covers and however many threads it uses:
    /// a row's pairs are formed the same way whichever of them are asked for.
    bool mirror_pairs = false;
    /// Batched methods: called on a row's thread once every pair it gives was visited (in
    /// either part of mirror_pairs), so that a visitor can settle what it keeps for the row.
    std::function<void(std::size_t row)> row_visited = nullptr;
    /// The sparse form of this very basis, where the caller has built it already.
    std::shared_ptr<const detail::SparseOrthogonalBasis> sparse_basis = nullptr;
    /// Dense method: the pseudo-inverse of this very basis, where the caller has formed it.
    std::shared_ptr<const detail::PseudoInverse> pseudo_inverse = nullptr;
};

/// One coefficient of an expansion: generator k and its value.
struct Coefficient {
    std::size_t k;
    Complex value;
};

/// What a method found for the pair (i, j).
struct PairExpansion {
    std::size_t i;
    std::size_t j;
    /// Ascending in k; a coefficient not listed is zero up to error_bound (the dense
    /// methods list all n).
    std::span<const Coefficient> coefficients;
    /// Bound on the distance of every coefficient, listed or not, from the per-pair
    /// reference's; 0 when this is the reference.
    double error_bound;
    /// ‖t‖ of the product as computed, and ‖t − M·x‖ when residuals were asked for.
    double target_norm = 0.0;
    double residual_norm = 0.0;
};

/// Receives each pair. Returning false rejects a batched result whose coefficients lie too
/// close to a decision for its error bound: the pair is then computed again by the per-pair
/// reference, whose result must be accepted.
using PairVisitor = std::function<bool(const PairExpansion&)>;

/// Visits the pairs with i ascending, then j ascending; a batched method may leave out a
/// pair whose product is exactly zero, with no coefficients. Failures (empty basis, a matrix
/// that cannot supply its column, shapes that do not multiply, LAPACK) come from the first
/// failing pair in that order, as in the per-pair computation. `automatic` takes a batched
/// method only where its error bound stays below batched_error_limit for every pair.
void expand_pair_products(const MatrixBasis& basis, PairProduct product,
                          const ExpansionOptions& options, const PairVisitor& visit);

/// The method `automatic` resolves to for this basis.
ExpansionMethod choose_expansion_method(const MatrixBasis& basis);

namespace detail {

struct SparseOrthogonalBasis;

/// The per-pair reference for one pair at a time: both products formed term by term, and
/// one zgelsd on the expansion matrix, which is built once, on first need (a batched
/// method may never need it).
/// Fails unless basis matrices i and j are square and of one size, as their products need.
void require_pair_shapes(const MatrixBasis& basis, std::size_t i, std::size_t j);

class ReferencePair {
public:
    ReferencePair(const MatrixBasis& basis, PairProduct product)
        : basis_(basis),
          anti_(product != PairProduct::commutator),
          remove_identity_(product == PairProduct::anticommutator) {}
    /// Builds the expansion matrix; fails as the reference does before any pair.
    void prepare();
    /// All n coefficients of the pair (i, j), valid until the next call.
    std::span<const Coefficient> expand(std::size_t i, std::size_t j);

private:
    const MatrixBasis& basis_;
    bool anti_;
    bool remove_identity_;
    bool prepared_ = false;
    ComplexMatrix identity_over_d_;
    ComplexMatrix expansion_;
    std::vector<Coefficient> coefficients_;
};

/// Hands a batched result to the visitor, and the reference's when it is rejected.
void visit_or_recompute(const PairVisitor& visit, ReferencePair& reference,
                        const PairExpansion& batched);

void expand_per_pair(const MatrixBasis& basis, PairProduct product,
                     const CancellationCheck& check_cancelled, const PairVisitor& visit);
/// False, having visited nothing, when `automatic` and the error bound is too large.
bool expand_dense_batched(const MatrixBasis& basis, PairProduct product,
                          const ExpansionOptions& options, const PairVisitor& visit);
void expand_sparse_orthogonal(const MatrixBasis& basis, const SparseOrthogonalBasis& sparse,
                              PairProduct product, const ExpansionOptions& options,
                              const PairVisitor& visit);

/// The identity part removed from the anticommutator of a diagonal pair: I / (d + 0i).
ComplexMatrix identity_part(std::size_t d);
/// Its diagonal entry.
Complex identity_part_entry(std::size_t d);

/// The non-negligible coefficients of a pair, into `out`; false when one of them lies
/// within the pair's error bound of the negligibility line (then the reference decides).
bool collect_non_negligible(const PairExpansion& pair, std::vector<Coefficient>& out);

}  // namespace detail

}  // namespace zolva
