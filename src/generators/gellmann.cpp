/*
 * Builds generalized Gell-Mann matrices from 1-based index pairs. A single writer checks the pair
 * and the buffer size, then sets only the non-zero entries, so the buffer must arrive zeroed. The
 * single-matrix function passes it a fresh matrix, and the basis function multiplies each of those
 * by i.
 */
#include "generators/gellmann.hpp"

#include <cmath>
#include <string>

namespace zolva {

void write_gellmann_matrix(std::uint64_t j, std::uint64_t k, std::uint64_t d,
                           std::span<Complex> block) {
    // (d, d) is refused because the diagonal case writes entry (l, l) with l = j, which must stay
    // below d.
    if (j < 1 || j > d || k < 1 || k > d || (j == k && j == d)) {
        throw Error("index out of range: Gell-Mann index pair (" + std::to_string(j) + ", " +
                    std::to_string(k) + ") for d = " + std::to_string(d));
    }
    if (block.size() != d * d) {
        throw Error("size mismatch: a Gell-Mann matrix of side " + std::to_string(d) +
                    " written into " + std::to_string(block.size()) + " entries");
    }
    const auto entry = [&](std::uint64_t r, std::uint64_t c) -> Complex& {
        return block[r * d + c];
    };
    if (j > k) {
        entry(j - 1, k - 1) = Complex{1.0, 0.0};
        entry(k - 1, j - 1) = Complex{1.0, 0.0};
        return;
    }
    if (j < k) {
        entry(j - 1, k - 1) = Complex{-0.0, -1.0};
        entry(k - 1, j - 1) = Complex{0.0, 1.0};
        return;
    }
    // sqrt(2 / (l (l + 1))) · diag(1, ..., 1, -l, 0, ...) with l ones; each entry is the
    // product (normalization + 0i)·(x + 0i), whose imaginary part is +0.
    const std::uint64_t l = j;
    const double l_real = static_cast<double>(l);
    // For l = 2 and d = 3 this is sqrt(2/6), about 0.577, giving the diagonal 0.577, 0.577, -1.155
    // with trace zero.
    const double normalization = std::sqrt(2.0 / ((1.0 + l_real) * l_real));
    for (std::uint64_t i = 0; i < l; ++i) entry(i, i) = Complex{normalization, 0.0};
    entry(l, l) = Complex{normalization * -l_real, 0.0};
}

ComplexMatrix gellmann_matrix(std::uint64_t j, std::uint64_t k, std::uint64_t d) {
    ComplexMatrix m(d, d);
    write_gellmann_matrix(j, k, d, {m.data(), m.size()});
    return m;
}

MatrixBasis gen_gellmann(std::uint64_t d) {
    const std::size_t entries = checked_mul(d, d);
    // Counts d * d matrices, one more than are built: 81 entries for d = 3.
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
