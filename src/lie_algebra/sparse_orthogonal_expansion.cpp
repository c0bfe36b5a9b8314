// Pair expansions in a sparse orthogonal basis: each product is formed from the non-zero
// entries only, and each coefficient is a scaled inner product touching only the
// generators that share a position with the product.
#include <algorithm>

#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "lie_algebra/pair_expansion.hpp"

namespace zolva::detail {

namespace {

/// A dense vector that remembers which of its entries it touched, so that clearing costs
/// only what was written.
class SparseAccumulator {
public:
    explicit SparseAccumulator(std::size_t size)
        : values_(size, Complex{0.0, 0.0}), touched_flag_(size, 0) {}

    void add(std::size_t index, Complex value) {
        if (!touched_flag_[index]) {
            touched_flag_[index] = 1;
            touched_.push_back(index);
        }
        values_[index] = cadd(values_[index], value);
    }

    const std::vector<std::size_t>& touched() const { return touched_; }
    Complex operator[](std::size_t index) const { return values_[index]; }

    void clear() {
        for (std::size_t index : touched_) {
            values_[index] = Complex{0.0, 0.0};
            touched_flag_[index] = 0;
        }
        touched_.clear();
    }

private:
    std::vector<Complex> values_;
    std::vector<unsigned char> touched_flag_;
    std::vector<std::size_t> touched_;
};

/// target += sign·(A·B), over the non-zero entries of A and B.
void add_product(const SparseMatrix& a, const SparseMatrix& b, std::size_t d, double sign,
                 SparseAccumulator& target) {
    for (std::size_t r = 0; r < d; ++r) {
        for (std::uint32_t e = a.row_start[r]; e < a.row_start[r + 1]; ++e) {
            const SparseEntry& left = a.entries[e];
            const std::size_t q = left.index;
            for (std::uint32_t f = b.row_start[q]; f < b.row_start[q + 1]; ++f) {
                const SparseEntry& right = b.entries[f];
                const Complex term = cmul(left.value, right.value);
                target.add(r * d + right.index, Complex{sign * term.real(), sign * term.imag()});
            }
        }
    }
}

/// ‖t − Σ_k x_k·B_k‖ over the non-zero entries of t and of the generators with a coefficient.
double residual_norm(const SparseOrthogonalBasis& basis, const SparseAccumulator& target,
                     const std::vector<Coefficient>& coefficients, SparseAccumulator& residual,
                     std::vector<Complex>& values) {
    const std::size_t d = basis.d;
    for (std::size_t p : target.touched()) residual.add(p, target[p]);
    for (const Coefficient& c : coefficients) {
        const SparseMatrix& generator = basis.matrices[c.k];
        for (std::size_t r = 0; r < d; ++r) {
            for (std::uint32_t e = generator.row_start[r]; e < generator.row_start[r + 1]; ++e) {
                const Complex term = cmul(c.value, generator.entries[e].value);
                residual.add(r * d + generator.entries[e].index, {-term.real(), -term.imag()});
            }
        }
    }
    values.clear();
    for (std::size_t p : residual.touched()) values.push_back(residual[p]);
    residual.clear();
    return frobenius_norm(values.data(), values.size());
}

}  // namespace

void expand_sparse_orthogonal(const MatrixBasis& dense_basis, const SparseOrthogonalBasis& basis,
                              PairProduct product, const ExpansionOptions& options,
                              const PairVisitor& visit) {
    const bool symmetric = product != PairProduct::commutator;
    const bool remove_identity = product == PairProduct::anticommutator;
    ReferencePair reference(dense_basis, product);
    const std::size_t n = basis.matrices.size();
    const std::size_t products = std::min(options.product_count, n);
    const std::size_t d = basis.d;
    const Complex identity_entry = identity_part(d)(0, 0);
    SparseAccumulator target(d * d);
    SparseAccumulator x(n);
    SparseAccumulator residual(options.residuals ? d * d : 0);
    std::vector<std::size_t> generators;
    std::vector<Coefficient> coefficients;
    std::vector<Complex> values;  // the non-zero entries of a product or residual, for norms

    const std::size_t row_stop = std::min(options.row_stop, products);
    for (std::size_t i = options.row_start; i < row_stop; ++i) {
        if (options.check_cancelled) options.check_cancelled();
        for (std::size_t j = 0; j < products; ++j) {
            if (!symmetric && j == i) continue;
            add_product(basis.matrices[i], basis.matrices[j], d, 1.0, target);
            add_product(basis.matrices[j], basis.matrices[i], d, symmetric ? 1.0 : -1.0, target);
            if (remove_identity && i == j) {
                const Complex minus{-identity_entry.real(), -identity_entry.imag()};
                for (std::size_t r = 0; r < d; ++r) target.add(r * d + r, minus);
            }

            values.clear();
            for (std::size_t p : target.touched()) {
                const Complex value = target[p];
                if (value.real() == 0.0 && value.imag() == 0.0) continue;
                values.push_back(value);
                for (const SparseEntry& weight : basis.weights_at[p]) {
                    x.add(weight.index, cmul(weight.value, value));
                }
            }
            const double target_norm = frobenius_norm(values.data(), values.size());

            generators = x.touched();
            std::sort(generators.begin(), generators.end());
            coefficients.clear();
            for (std::size_t k : generators) coefficients.push_back({k, x[k]});
            PairExpansion pair{i, j, coefficients, basis.error_bound(i, j, target_norm),
                               target_norm};
            if (options.residuals) pair.residual_norm = residual_norm(basis, target, coefficients,
                                                                      residual, values);
            visit_or_recompute(visit, reference, pair);
            target.clear();
            x.clear();
        }
    }
}

}  // namespace zolva::detail
