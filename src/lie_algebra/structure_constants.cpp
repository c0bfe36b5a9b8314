/*
 * Reduces each commutator expansion that expand_pair_products hands to the callback to at most one
 * table row, appended in the order the pairs arrive.
 */
#include "lie_algebra/structure_constants.hpp"

#include <vector>

namespace zolva {

PairCoefficientList get_structure_constants(const MatrixBasis& basis,
                                           const ExpansionOptions& options) {
    PairCoefficientList table;
    std::vector<Coefficient> kept;
    expand_pair_products(basis, PairProduct::commutator, options,
                         [&](const PairExpansion& pair) {
                             // A false here becomes the callback's own result before kept is read;
                             // an empty kept returns true and adds no row.
                             if (!detail::collect_non_negligible(pair, kept)) return false;
                             // Only the lowest generator with a non-negligible coefficient
                             // is recorded.
                             if (kept.empty()) return true;
                             const Coefficient& first = kept.front();
                             // With k = 2 and k = 5 kept for pair (0, 1), the row is (0, 1) -> (2,
                             // x_2); x_5 is dropped.
                             table.push_back({PairKey{pair.i, pair.j},
                                              PairValue{first.k, first.value}});
                             return true;
                         });
    return table;
}

}  // namespace zolva
