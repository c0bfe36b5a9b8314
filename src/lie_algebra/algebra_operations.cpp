#include "lie_algebra/algebra_operations.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <string>
#include <vector>

#include "base/allocation.hpp"
#include "base/error.hpp"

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

/// One term of a sum: where it goes (row k, or generator k) and its visiting position.
struct Term {
    std::uint64_t k;
    std::size_t i;
    std::size_t j;
    Complex value;
};

/// Terms in visiting order: i ascending, then j ascending. Each (i, j) (with its row k)
/// occurs once, so the order is total and the sums are those of the grid loop, bit for bit.
void sort_in_visiting_order(std::vector<Term>& terms) {
    std::sort(terms.begin(), terms.end(), [](const Term& x, const Term& y) {
        return std::tie(x.i, x.j, x.k) < std::tie(y.i, y.j, y.k);
    });
}

/// R[k, 0] += term, in visiting order; R starts at zero.
void add_to_first_column(ComplexMatrix& result, std::vector<Term>& terms) {
    sort_in_visiting_order(terms);
    for (const Term& term : terms) {
        Complex& slot = result(term.k, 0);
        slot = cadd(slot, term.value);
    }
}

/// The six orderings of (i, j, k) in lexicographic order of positions.
std::array<TripleKey, 6> orderings(std::uint64_t i, std::uint64_t j, std::uint64_t k) {
    return {{{i, j, k}, {i, k, j}, {j, i, k}, {j, k, i}, {k, i, j}, {k, j, i}}};
}

/// The first ordering of (i, j, k) that is a key of the table.
const TripleKey* first_present_ordering(const TripleCoefficientMap& table,
                                        const std::array<TripleKey, 6>& candidates) {
    for (const TripleKey& key : candidates) {
        if (table.contains(key)) return &key;
    }
    return nullptr;
}

/// How many table entries pass between two cancellation checks.
constexpr std::size_t entries_per_check = 1 << 16;

/// Element p of a matrix in row-major order, read in place: the operations index their
/// coefficient arrays this way, and a second copy of a large array would double its cost.
class RowMajorEntries {
public:
    explicit RowMajorEntries(const ComplexMatrix& m) : m_(m) {}
    std::size_t size() const noexcept { return m_.size(); }
    Complex operator[](std::size_t p) const noexcept {
        return m_.is_row_major() ? m_.data()[p] : m_(p / m_.cols(), p % m_.cols());
    }

private:
    const ComplexMatrix& m_;
};

/// A zero matrix for the result; like the generators' results it must fit in memory twice.
ComplexMatrix new_result(std::uint64_t rows, std::uint64_t cols) {
    ensure_result_fits(checked_mul(rows, cols), sizeof(Complex));
    return ComplexMatrix(rows, cols);
}

}  // namespace

// The three operations are defined by a loop over every pair (i, j) of coefficients; they
// walk the table instead, which holds only the pairs that contribute, and then add the
// terms in the loop's order.

ComplexMatrix su_commutator(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                            const PairCoefficientMap& f_ijk, const MatrixBasis& basis) {
    const std::size_t n = first_matrix(basis).rows();
    ComplexMatrix result = new_result(n, n);
    const RowMajorEntries a(l_a);
    const RowMajorEntries b(l_b);
    std::vector<Term> terms;
    for (const auto& [key, entry] : f_ijk) {
        const auto [i, j] = key;
        if (i >= a.size() || j >= b.size()) continue;
        const Complex t = cmul(cmul(a[i], b[j]), entry.c);
        // Written as "not above" so that a NaN modulus drops the term too.
        if (!(std::hypot(t.real(), t.imag()) > 1e-8)) continue;
        terms.push_back({entry.k, i, j, t});
    }
    sort_in_visiting_order(terms);
    for (const Term& term : terms) {
        check_term_target(basis, term.k, n);
        add_scaled(result, term.value, basis[term.k]);
    }
    return result;
}

ComplexMatrix cross(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                    const PairCoefficientMap& f_ijk) {
    ComplexMatrix result = new_result(l_a.rows(), l_a.cols());
    const RowMajorEntries a(l_a);
    const RowMajorEntries b(l_b);
    std::vector<Term> terms;
    for (const auto& [key, entry] : f_ijk) {
        const auto [i, j] = key;
        // Targets beyond the rows of l_a have no place in the result and are ignored.
        if (i >= a.size() || j >= b.size() || entry.k >= result.rows()) continue;
        terms.push_back({entry.k, i, j, cmul(cmul(entry.c, a[i]), b[j])});
    }
    add_to_first_column(result, terms);
    return result;
}

ComplexMatrix dot(const ComplexMatrix& l_a, const ComplexMatrix& l_b,
                  const TripleCoefficientMap& f_ijk, const CancellationCheck& check_cancelled) {
    ComplexMatrix result = new_result(l_a.rows(), l_a.cols());
    const RowMajorEntries a(l_a);
    const RowMajorEntries b(l_b);
    std::vector<Term> terms;
    std::size_t visited = 0;
    for (const auto& [key, value] : f_ijk) {
        if (check_cancelled && ++visited % entries_per_check == 0) check_cancelled();
        // Each (i, j, k) that reorders this key takes its value from the first of its own
        // orderings present in the table; this entry adds the term where it is that one.
        const std::array<TripleKey, 6> reorderings = orderings(key[0], key[1], key[2]);
        for (std::size_t p = 0; p < reorderings.size(); ++p) {
            const auto [i, j, k] = reorderings[p];
            if (i >= a.size() || j >= b.size() || k >= result.rows()) continue;
            // A key with repeated indices yields the same (i, j, k) more than once.
            if (std::find(reorderings.begin(), reorderings.begin() + p, reorderings[p]) !=
                reorderings.begin() + p) {
                continue;
            }
            const std::array<TripleKey, 6> candidates = orderings(i, j, k);
            if (*first_present_ordering(f_ijk, candidates) != key) continue;
            terms.push_back({k, i, j, cmul(cmul(value, a[i]), b[j])});
        }
    }
    add_to_first_column(result, terms);
    return result;
}

}  // namespace zolva
