#include "lie_algebra/d_coefficients.hpp"

#include <vector>

namespace zolva {

namespace {

/// x / (2 + 0i) by the textbook complex quotient: ((2·re + 0·im)/4, (2·im - 0·re)/4).
Complex halve(Complex x) noexcept {
    return {(2.0 * x.real() + 0.0 * x.imag()) * 0.25, (2.0 * x.imag() - 0.0 * x.real()) * 0.25};
}

}  // namespace

TripleCoefficientList get_d_coefficients(const MatrixBasis& basis,
                                        const ExpansionOptions& options) {
    TripleCoefficientList table;
    std::vector<Coefficient> kept;
    expand_pair_products(basis, PairProduct::anticommutator, options,
                         [&](const PairExpansion& pair) {
                             if (!detail::collect_non_negligible(pair, kept)) return false;
                             // The negligibility test saw x_k before halving.
                             for (const Coefficient& c : kept) {
                                 table.push_back({TripleKey{pair.i, pair.j, c.k}, halve(c.value)});
                             }
                             return true;
                         });
    return table;
}

}  // namespace zolva
