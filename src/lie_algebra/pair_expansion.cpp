/*
 * Expands the commutator or anticommutator of basis matrix pairs in the basis itself and hands
 * each result to a visitor. The entry point picks between a sparse, a dense and a pair-by-pair
 * method; the last is the reference, slow but reported with an error bound of zero. A visitor may
 * refuse a batched result whose error could change a decision, and that pair is then recomputed by
 * the reference, whose refusal is an error. The reference builds its expansion matrix once and
 * reuses it for every pair.
 */
#include "lie_algebra/pair_expansion.hpp"

#include <cmath>
#include <string>

#include "base/error.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"

namespace zolva {

namespace detail {

Complex identity_part_entry(std::size_t d) {
    // 1 / (d + 0i) with a zero imaginary divisor: each part divided once, so that it is the
    // float64 nearest to 1/d.
    const double divisor = static_cast<double>(d);
    return {(1.0 + 0.0 * 0.0) / divisor, (0.0 - 1.0 * 0.0) / divisor};
}

ComplexMatrix identity_part(std::size_t d) {
    ComplexMatrix part(d, d);
    for (std::size_t r = 0; r < d; ++r) part(r, r) = identity_part_entry(d);
    return part;
}

// Returns quietly when the pair is usable and throws otherwise. Mutually multipliable shapes are
// not enough: a 2 x 3 and a 3 x 2 matrix give products of 2 x 2 and 3 x 3, which cannot be added
// or subtracted.
void require_pair_shapes(const MatrixBasis& basis, std::size_t i, std::size_t j) {
    const ComplexMatrix& a = basis[i];
    const ComplexMatrix& b = basis[j];
    // B_i·B_j, B_j·B_i and their sum or difference all exist only for two n x n matrices.
    if (a.rows() == a.cols() && b.rows() == a.rows() && b.cols() == a.cols()) return;
    std::string message = "shape mismatch: ";
    if (i == j) {
        message.append("basis matrix ").append(std::to_string(i)).append(" is ")
            .append(shape_string(a)).append(", and a product of it with itself needs it square");
    } else {
        message.append("basis matrices ").append(std::to_string(i)).append(" (")
            .append(shape_string(a)).append(") and ").append(std::to_string(j)).append(" (")
            .append(shape_string(b)).append(") have no commutator or anticommutator");
    }
    throw Error(message.append("; every basis matrix must be d x d for one d"));
}

// Returns false when the error bound leaves open whether some coefficient is negligible; `out` may
// then be partly filled and must not be used. With a bound of zero both tests are skipped, so a
// reference result always passes, which the recomputation step relies on.
bool collect_non_negligible(const PairExpansion& pair, std::vector<Coefficient>& out) {
    out.clear();
    // A coefficient left out is 0 within the bound: the line must lie beyond that too.
    if (pair.error_bound > 0.0 && near_negligibility_line({0.0, 0.0}, pair.error_bound)) {
        return false;
    }
    for (const Coefficient& c : pair.coefficients) {
        if (pair.error_bound > 0.0 && near_negligibility_line(c.value, pair.error_bound)) {
            return false;
        }
        if (!is_negligible(c.value)) out.push_back(c);
    }
    return true;
}

// Safe to call repeatedly: only the first call does the work. The flag is set last, so a call that
// throws midway is tried again in full.
void ReferencePair::prepare() {
    if (prepared_) return;
    if (remove_identity_) identity_over_d_ = identity_part(first_matrix(basis_).rows());
    expansion_ = expansion_matrix(basis_);
    prepared_ = true;
}

// The returned span views a member that the next call overwrites, so it must be used or copied
// before then.
std::span<const Coefficient> ReferencePair::expand(std::size_t i, std::size_t j) {
    prepare();
    require_pair_shapes(basis_, i, j);
    // Both products formed in this order, so a shape failure names B_i·B_j first.
    const ComplexMatrix forward = matmul(basis_[i], basis_[j]);
    const ComplexMatrix backward = matmul(basis_[j], basis_[i]);
    ComplexMatrix target = anti_ ? add(forward, backward) : subtract(forward, backward);
    // Only the diagonal pairs i == j lose the identity part.
    if (remove_identity_ && i == j) target = subtract(target, identity_over_d_);
    const std::vector<Complex> x = expand_in_basis(basis_, expansion_, target);
    coefficients_.clear();
    // Every generator is listed, zeros included, so position k holds coefficient k.
    for (std::size_t k = 0; k < x.size(); ++k) coefficients_.push_back({k, x[k]});
    return coefficients_;
}

// The visitor can see the same pair twice, so a call that returns false must leave nothing behind
// that the second would double.
void visit_or_recompute(const PairVisitor& visit, ReferencePair& reference,
                        const PairExpansion& batched) {
    if (visit(batched)) return;
    const PairExpansion exact{batched.i, batched.j, reference.expand(batched.i, batched.j), 0.0};
    if (!visit(exact)) throw Error("a pair expansion rejected the per-pair reference");
}

void expand_per_pair(const MatrixBasis& basis, PairProduct product,
                     const CancellationCheck& check_cancelled, const PairVisitor& visit) {
    const bool anti = product != PairProduct::commutator;
    ReferencePair reference(basis, product);
    // Done before the loop so that a failure here comes before any pair is visited.
    reference.prepare();
    for (std::size_t i = 0; i < basis.size(); ++i) {
        for (std::size_t j = 0; j < basis.size(); ++j) {
            // A matrix commutes with itself, so the commutator's diagonal is skipped.
            if (!anti && j == i) continue;
            if (check_cancelled) check_cancelled();
            const PairExpansion exact{i, j, reference.expand(i, j), 0.0};
            if (!visit(exact)) throw Error("a pair expansion rejected the per-pair reference");
        }
    }
}

}  // namespace detail

ExpansionMethod choose_expansion_method(const MatrixBasis& basis) {
    return analyse_basis(basis).method;
}

void expand_pair_products(const MatrixBasis& basis, PairProduct product,
                          const ExpansionOptions& options, const PairVisitor& visit) {
    const CancellationCheck& check = options.check_cancelled;
    const ExpansionMethod method = options.method;
    const bool whole = options.row_start == 0 && options.row_stop >= basis.size() &&
                       options.product_count >= basis.size() && !options.residuals;
    // Automatic is refused as well, because it may end in the per-pair method, which takes no row
    // range and always visits the full basis.
    if (!whole && (method == ExpansionMethod::per_pair || method == ExpansionMethod::automatic)) {
        throw Error("rows, product counts and residuals need a batched method");
    }
    if (method == ExpansionMethod::per_pair) {
        return detail::expand_per_pair(basis, product, check, visit);
    }
    // A basis analysed already (zolva.tensors) goes to its method: no scan again.
    if (method == ExpansionMethod::sparse_orthogonal && options.sparse_basis) {
        return detail::expand_sparse_orthogonal(basis, *options.sparse_basis, product, options,
                                                visit);
    }
    if (method == ExpansionMethod::dense_batched) {
        if (!detail::is_uniform_square_finite(basis)) {
            throw Error("the batched expansions need square, finite basis matrices of one size");
        }
        detail::expand_dense_batched(basis, product, options, visit);
        return;
    }
    // An explicit sparse request without a prepared basis, or automatic, gets this far.
    const BasisAnalysis analysis = analyse_basis(basis);
    // The batched methods apply only where no pair can fail; elsewhere the per-pair
    // computation decides, failures included.
    if (!analysis.uniform) {
        if (method != ExpansionMethod::automatic) {
            throw Error("the batched expansions need square, finite basis matrices of one size");
        }
        return detail::expand_per_pair(basis, product, check, visit);
    }
    if (analysis.sparse) {
        const bool remove_identity = product == PairProduct::anticommutator;
        // An explicit request takes the sparse method whatever its error bound; automatic takes it
        // only while the largest bound is within the limit, and otherwise goes on to the dense
        // method.
        if (method == ExpansionMethod::sparse_orthogonal ||
            analysis.sparse->error_bound.largest(remove_identity) <= detail::sparse_error_limit) {
            return detail::expand_sparse_orthogonal(basis, *analysis.sparse, product, options,
                                                    visit);
        }
    } else if (method == ExpansionMethod::sparse_orthogonal) {
        throw Error("the sparse orthogonal expansion needs a sparse orthogonal basis");
    }
    // Only automatic arrives here, so the full range of pairs is wanted and the per-pair fallback
    // can serve it.
    if (!detail::expand_dense_batched(basis, product, options, visit)) {
        detail::expand_per_pair(basis, product, check, visit);
    }
}

}  // namespace zolva
