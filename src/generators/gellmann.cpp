#include "generators/gellmann.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace zolva {

ComplexMatrix gellmann_matrix(std::uint64_t j, std::uint64_t k, std::uint64_t d) {
    if (j < 1 || j > d || k < 1 || k > d || (j == k && j == d)) {
        throw Error("index out of range: Gell-Mann index pair (" + std::to_string(j) + ", " +
                    std::to_string(k) + ") for d = " + std::to_string(d));
    }
    if (j > k) {
        ComplexMatrix m(d, d);
        m(j - 1, k - 1) = Complex{1.0, 0.0};
        m(k - 1, j - 1) = Complex{1.0, 0.0};
        return m;
    }
    if (j < k) {
        ComplexMatrix m(d, d);
        m(j - 1, k - 1) = Complex{-0.0, -1.0};
        m(k - 1, j - 1) = Complex{0.0, 1.0};
        return m;
    }
    const std::uint64_t l = j;
    const double l_real = static_cast<double>(l);
    std::vector<Complex> diagonal(d, Complex{0.0, 0.0});
    for (std::uint64_t i = 0; i < l; ++i) diagonal[i] = Complex{1.0, 0.0};
    diagonal[l] = Complex{-l_real, 0.0};
    const double normalization = std::sqrt(2.0 / ((1.0 + l_real) * l_real));
    return scale(Complex{normalization, 0.0}, from_diagonal(diagonal));
}

MatrixBasis gen_gellmann(std::uint64_t d) {
    const std::size_t entries = checked_mul(d, d);
    ensure_result_fits(checked_mul(entries, entries), sizeof(Complex));
    MatrixBasis basis;
    basis.reserve(entries);
    if (d < 2) return basis;
    const Complex i_unit{0.0, 1.0};
    for (std::uint64_t j = 1; j <= d; ++j) {
        for (std::uint64_t k = 1; k <= d; ++k) {
            if (j == d && k == d) continue;
            basis.push_back(scale(i_unit, gellmann_matrix(j, k, d)));
        }
    }
    return basis;
}

}  // namespace zolva
