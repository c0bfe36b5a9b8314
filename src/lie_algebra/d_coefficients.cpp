#include "lie_algebra/d_coefficients.hpp"

#include "lie_algebra/expansion.hpp"

namespace zolva {

namespace {

/// z / (c + 0i) for real c, as complex division computes it with a zero imaginary divisor:
/// each part divided once, so 1 / (d + 0i) is the float64 nearest 1/d.
Complex divide_by_real(Complex z, double c) noexcept {
    return {(z.real() + z.imag() * 0.0) / c, (z.imag() - z.real() * 0.0) / c};
}

/// x / (2 + 0i) by the textbook complex quotient: ((2·re + 0·im)/4, (2·im - 0·re)/4).
Complex halve(Complex x) noexcept {
    return {(2.0 * x.real() + 0.0 * x.imag()) * 0.25, (2.0 * x.imag() - 0.0 * x.real()) * 0.25};
}

/// I / (d + 0i): the identity part removed from the anticommutator of a diagonal pair.
ComplexMatrix identity_part(std::size_t d) {
    ComplexMatrix part = identity(d);
    const double divisor = static_cast<double>(d);
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) part(r, c) = divide_by_real(part(r, c), divisor);
    }
    return part;
}

}  // namespace

TripleCoefficientMap get_d_coefficients(const MatrixBasis& basis) {
    const ComplexMatrix identity_over_d = identity_part(first_matrix(basis).rows());
    const ComplexMatrix expansion = expansion_matrix(basis);
    TripleCoefficientMap table;
    for (std::size_t i = 0; i < basis.size(); ++i) {
        for (std::size_t j = 0; j < basis.size(); ++j) {
            // Both products formed in this order, so a shape failure names B_i·B_j first.
            const ComplexMatrix forward = matmul(basis[i], basis[j]);
            const ComplexMatrix backward = matmul(basis[j], basis[i]);
            ComplexMatrix anticommutator = add(forward, backward);
            if (i == j) anticommutator = subtract(anticommutator, identity_over_d);
            const std::vector<Complex> x = expand_in_basis(expansion, anticommutator);
            // The negligibility test sees x_k before halving.
            for (std::size_t k = 0; k < x.size(); ++k) {
                if (!is_negligible(x[k])) table.emplace(TripleKey{i, j, k}, halve(x[k]));
            }
        }
    }
    return table;
}

}  // namespace zolva
