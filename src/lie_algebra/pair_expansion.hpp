// Expansion of every pair product B_i·B_j ± B_j·B_i of a basis, visited pair by pair.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "lie_algebra/cancellation.hpp"
#include "lie_algebra/complex.hpp"
#include "lie_algebra/matrix.hpp"

namespace zolva {

enum class PairProduct {
    commutator,      ///< B_i·B_j - B_j·B_i for i != j
    anticommutator,  ///< B_i·B_j + B_j·B_i for all i, j, minus I/d when i == j
};

/// How the least-squares expansions are computed. All give the same coefficients up to
/// rounding; per_pair is the reference, one zgelsd solve per pair.
enum class ExpansionMethod {
    automatic,          ///< the fastest method that applies to the basis
    per_pair,           ///< a fresh zgelsd for each pair, products summed term by term
    dense_batched,      ///< the pseudo-inverse from one zgelsd, products and solves by zgemm
    sparse_orthogonal,  ///< sparse products and scaled inner products (orthogonal bases)
};

struct ExpansionOptions {
    ExpansionMethod method = ExpansionMethod::automatic;
    CancellationCheck check_cancelled;
    /// Entries of each working buffer of the dense method: pairs go by blocks this large.
    std::size_t dense_buffer_entries = std::size_t{1} << 22;
};

/// One coefficient of an expansion: generator k and its value.
struct Coefficient {
    std::size_t k;
    Complex value;
};

/// Receives the non-negligible coefficients of the pair (i, j), ascending in k.
using PairVisitor =
    std::function<void(std::size_t i, std::size_t j, std::span<const Coefficient> coefficients)>;

/// Visits the pairs with i ascending, then j ascending. Failures (empty basis, a matrix
/// that cannot supply its column, shapes that do not multiply, LAPACK) come from the first
/// failing pair in that order, as in the per-pair computation.
void expand_pair_products(const MatrixBasis& basis, PairProduct product,
                          const ExpansionOptions& options, const PairVisitor& visit);

/// The method `automatic` resolves to for this basis.
ExpansionMethod choose_expansion_method(const MatrixBasis& basis);

namespace detail {

struct SparseOrthogonalBasis;

/// Cut-off of the minimum-norm solution: singular values (or orthogonal column norms) up
/// to machine epsilon times the largest count as zero, as zgelsd does with RCOND = -1.
inline constexpr double rank_cutoff = 2.220446049250313e-16;

void expand_per_pair(const MatrixBasis& basis, PairProduct product,
                     const CancellationCheck& check_cancelled, const PairVisitor& visit);
void expand_dense_batched(const MatrixBasis& basis, PairProduct product,
                          const ExpansionOptions& options, const PairVisitor& visit);
void expand_sparse_orthogonal(const SparseOrthogonalBasis& basis, PairProduct product,
                              const CancellationCheck& check_cancelled, const PairVisitor& visit);

/// True when every matrix is d x d (d the side of the first), row-major and finite with
/// entries small enough that no product overflows: then no pair can fail, and the batched
/// methods may replace the per-pair one.
bool is_uniform_square_finite(const MatrixBasis& basis);

/// The identity part removed from the anticommutator of a diagonal pair: I / (d + 0i).
ComplexMatrix identity_part(std::size_t d);

/// Appends the non-negligible entries of x as coefficients, ascending in k.
void collect_non_negligible(std::span<const Complex> x, std::vector<Coefficient>& out);

}  // namespace detail

}  // namespace zolva
