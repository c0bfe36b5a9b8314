#include "lie_algebra/algebra_operations.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "lie_algebra/error.hpp"

namespace zolva {

namespace {

/// Throws unless generator k exists and broadcasts to n x n (a side of 1 repeats).
void check_term_target(const MatrixBasis& basis, std::uint64_t k, std::size_t n) {
    if (k >= basis.size()) {
        throw Error("index out of range: structure constant targets generator " +
                    std::to_string(k) + ", but the basis holds " + std::to_string(basis.size()) +
                    " matrices");
    }
    const ComplexMatrix& target = basis[k];
    const bool rows_fit = target.rows() == n || target.rows() == 1;
    const bool cols_fit = target.cols() == n || target.cols() == 1;
    if (!rows_fit || !cols_fit) {
        throw Error("shape mismatch: cannot broadcast basis matrix " + std::to_string(k) +
                    " of shape " + shape_string(target) + " to " + std::to_string(n) + "x" +
                    std::to_string(n));
    }
}

/// result += t·term, term broadcast to the shape of result.
void add_scaled(ComplexMatrix& result, Complex t, const ComplexMatrix& term) {
    const bool repeat_row = term.rows() == 1;
    const bool repeat_col = term.cols() == 1;
    for (std::size_t r = 0; r < result.rows(); ++r) {
        for (std::size_t c = 0; c < result.cols(); ++c) {
            const Complex scaled = cmul(t, term(repeat_row ? 0 : r, repeat_col ? 0 : c));
            result(r, c) = cadd(result(r, c), scaled);
        }
    }
}

/// Value of the first ordering of (i, j, k) present in the table, in lexicographic order
/// of positions: (i,j,k), (i,k,j), (j,i,k), (j,k,i), (k,i,j), (k,j,i); nullptr if none.
const Complex* find_any_ordering(const TripleCoefficientMap& table, std::uint64_t i,
                                 std::uint64_t j, std::uint64_t k) {
    const std::array<TripleKey, 6> orderings{
        {{i, j, k}, {i, k, j}, {j, i, k}, {j, k, i}, {k, i, j}, {k, j, i}}};
    for (const TripleKey& key : orderings) {
        const auto found = table.find(key);
        if (found != table.end()) return &found->second;
    }
    return nullptr;
}

}  // namespace

ComplexMatrix su_commutator(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                            const PairCoefficientMap& f_ijk, const MatrixBasis& basis) {
    const std::size_t n = first_matrix(basis).rows();
    ComplexMatrix result(n, n);
    const std::vector<Complex> a = row_major_entries(l_a);
    const std::vector<Complex> b = row_major_entries(l_b);
    // Terms are added in visiting order, i then j ascending.
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            const auto found = f_ijk.find(PairKey{i, j});
            if (found == f_ijk.end()) continue;
            const PairValue& entry = found->second;
            const Complex t = cmul(cmul(a[i], b[j]), entry.c);
            // Written as "not above" so that a NaN modulus drops the term too.
            if (!(std::hypot(t.real(), t.imag()) > 1e-8)) continue;
            check_term_target(basis, entry.k, n);
            add_scaled(result, t, basis[entry.k]);
        }
    }
    return result;
}

ComplexMatrix cross(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                    const PairCoefficientMap& f_ijk) {
    ComplexMatrix result(l_a.rows(), l_a.cols());
    const std::vector<Complex> a = row_major_entries(l_a);
    const std::vector<Complex> b = row_major_entries(l_b);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            const auto found = f_ijk.find(PairKey{i, j});
            // Targets beyond the rows of l_a have no place in the result and are ignored.
            if (found == f_ijk.end() || found->second.k >= result.rows()) continue;
            Complex& slot = result(found->second.k, 0);
            slot = cadd(slot, cmul(cmul(found->second.c, a[i]), b[j]));
        }
    }
    return result;
}

ComplexMatrix dot(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                  const TripleCoefficientMap& f_ijk) {
    ComplexMatrix result(l_a.rows(), l_a.cols());
    const std::vector<Complex> a = row_major_entries(l_a);
    const std::vector<Complex> b = row_major_entries(l_b);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            for (std::size_t k = 0; k < result.rows(); ++k) {
                const Complex* d = find_any_ordering(f_ijk, i, j, k);
                if (d == nullptr) continue;
                Complex& slot = result(k, 0);
                slot = cadd(slot, cmul(cmul(*d, a[i]), b[j]));
            }
        }
    }
    return result;
}

}  // namespace zolva
