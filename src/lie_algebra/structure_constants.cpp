#include "lie_algebra/structure_constants.hpp"

namespace zolva {

PairCoefficientMap get_structure_constants(const MatrixBasis& basis,
                                           const ExpansionOptions& options) {
    PairCoefficientMap table;
    expand_pair_products(basis, PairProduct::commutator, options,
                         [&table](std::size_t i, std::size_t j,
                                  std::span<const Coefficient> coefficients) {
                             // Only the lowest generator with a non-negligible coefficient
                             // is recorded.
                             if (coefficients.empty()) return;
                             const Coefficient& first = coefficients.front();
                             table.emplace(PairKey{i, j}, PairValue{first.k, first.value});
                         });
    return table;
}

}  // namespace zolva
