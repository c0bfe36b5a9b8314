#include "lie_algebra/structure_constants.hpp"

#include "lie_algebra/expansion.hpp"

namespace zolva {

PairCoefficientMap get_structure_constants(const MatrixBasis& basis) {
    const ComplexMatrix expansion = expansion_matrix(basis);
    PairCoefficientMap table;
    for (std::size_t i = 0; i < basis.size(); ++i) {
        for (std::size_t j = 0; j < basis.size(); ++j) {
            if (j == i) continue;
            // Both products formed in this order, so a shape failure names B_i·B_j first.
            const ComplexMatrix forward = matmul(basis[i], basis[j]);
            const ComplexMatrix backward = matmul(basis[j], basis[i]);
            const std::vector<Complex> x = expand_in_basis(expansion, subtract(forward, backward));
            // Only the lowest generator with a non-negligible coefficient is recorded.
            for (std::size_t k = 0; k < x.size(); ++k) {
                if (!is_negligible(x[k])) {
                    table.emplace(PairKey{i, j}, PairValue{k, x[k]});
                    break;
                }
            }
        }
    }
    return table;
}

}  // namespace zolva
