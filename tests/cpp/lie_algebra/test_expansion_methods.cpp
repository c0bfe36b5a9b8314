// The batched expansion methods against the per-pair reference: same keys, same
// generators, coefficients equal up to rounding, on bases of every kind.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "checks.hpp"
#include "generators/gellmann.hpp"
#include "lie_algebra/d_coefficients.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "lie_algebra/pseudo_inverse.hpp"
#include "lie_algebra/sparse_pair_worker.hpp"
#include "lie_algebra/structure_constants.hpp"
#include "sylvester/sylvester.hpp"
#include "tensors/dense_solver.hpp"

using namespace zolva;
using namespace zolva::testing;

namespace {


// Small values are judged by the absolute limit, large ones by the relative limit, and the two
// meet at a reference of size 0.01. For a reference of 100 a difference of 1e-10 passes; for 1e-3
// the limit is 1e-14. The relative part uses the first argument, so the reference must come first.
// A NaN fails both comparisons.
bool close(Complex reference, Complex value) {
    const double difference = std::abs(reference - value);
    return difference <= 1e-14 || difference <= 1e-12 * std::abs(reference);
}

// The entries fill the matrix in the order of data(), and there must be no more than d * d of
// them, since the loop runs over the entries and not over the matrix.
ComplexMatrix matrix(std::size_t d, std::vector<Complex> entries) {
    ComplexMatrix m(d, d);
    for (std::size_t p = 0; p < entries.size(); ++p) m.data()[p] = entries[p];
    return m;
}

// The engine is seeded inside, so a basis depends on its arguments and not on earlier calls. With
// n > d * d the matrices are necessarily linearly dependent, which main uses for its n > m cases.
MatrixBasis random_basis(std::size_t n, std::size_t d, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> normal;
    MatrixBasis basis;
    for (std::size_t k = 0; k < n; ++k) {
        ComplexMatrix m(d, d);
        for (std::size_t p = 0; p < m.size(); ++p) m.data()[p] = {normal(engine), normal(engine)};
        basis.push_back(m);
    }
    return basis;
}

// Entry (r, c) of a scales a full copy of b placed at row r * b.rows() and column c * b.cols().
// For 2x2 factors, r = 1 and p = 0 land in row 2.
ComplexMatrix kron(const ComplexMatrix& a, const ComplexMatrix& b) {
    ComplexMatrix out(a.rows() * b.rows(), a.cols() * b.cols());
    for (std::size_t r = 0; r < a.rows(); ++r)
        for (std::size_t c = 0; c < a.cols(); ++c)
            for (std::size_t p = 0; p < b.rows(); ++p)
                for (std::size_t q = 0; q < b.cols(); ++q)
                    out(r * b.rows() + p, c * b.cols() + q) = cmul(a(r, c), b(p, q));
    return out;
}

MatrixBasis pauli_with_identity();

/// The regular representation of S3 (six permutation matrices, any two differing in every
/// row) times the six diagonal phase patterns, less the identity: a monomial basis of
/// su(6) whose permutations do not all commute, so that some pairs' two products are two
/// monomials.
MatrixBasis s3_words() {
    // Elements of S3 as permutations of {0, 1, 2}; the product a·b applies b first.
    const std::vector<std::array<int, 3>> elements{
        {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
    // S3 is closed under products, so the search finds its element; otherwise the index would be
    // 6, outside the word.
    const auto index_of = [&](const std::array<int, 3>& p) {
        return static_cast<std::size_t>(std::find(elements.begin(), elements.end(), p) -
                                        elements.begin());
    };
    MatrixBasis basis;
    for (std::size_t a = 0; a < 6; ++a) {
        for (std::size_t m = 0; m < 6; ++m) {
            // The identity permutation with m = 0, whose angles are all 0, is the identity matrix.
            // Leaving it out gives 35 = 6² - 1 generators.
            if (a == 0 && m == 0) continue;
            ComplexMatrix word(6, 6);
            for (std::size_t g = 0; g < 6; ++g) {
                std::array<int, 3> product{};  // elements[a]·elements[g]
                // With a = 1 and g = 3, {1, 2, 0} after {1, 0, 2} gives {2, 1, 0}, which is
                // element 5, so column 3 has its entry in row 5.
                for (int x = 0; x < 3; ++x) product[x] = elements[a][elements[g][x]];
                // The phase depends on the column g: m = 1 and g = 3 give the angle π and the
                // entry -1. Over the six columns, the phases of two different m are orthogonal, so
                // words sharing a permutation are orthogonal too.
                const double angle = 2.0 * std::acos(-1.0) * static_cast<double>(m * g) / 6.0;
                word(index_of(product), g) = {std::cos(angle), std::sin(angle)};
            }
            basis.push_back(word);
        }
    }
    return basis;
}

// The order σx, σy, σz matters: main picks matrices out of this list by index.
MatrixBasis pauli() {
    const Complex i{0.0, 1.0};
    return {matrix(2, {0, 1, 1, 0}), matrix(2, {0, -i, i, 0}), matrix(2, {1, 0, 0, -1})};
}

MatrixBasis pauli_with_identity() {
    MatrixBasis all = pauli();
    // The identity goes first because main builds the words in this order and then removes the
    // first one.
    all.insert(all.begin(), matrix(2, {1, 0, 0, 1}));
    return all;
}

/// A generator full on the top-left rows x cols block, and the matrix units of every
/// position outside it: orthogonal and sparse, with one generator as dense as the block.
MatrixBasis block_and_units(std::size_t d, std::size_t rows, std::size_t cols) {
    MatrixBasis basis;
    ComplexMatrix block(d, d);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            // The real part is at least 1, so no entry of the block is zero and the generator has
            // exactly rows * cols non-zeros.
            block(r, c) = {1.0 + 0.25 * static_cast<double>(r), 0.5 * static_cast<double>(c)};
        }
    }
    basis.push_back(block);
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            // Skipping the block's positions keeps the supports disjoint, which is what makes the
            // units orthogonal to the block.
            if (r < rows && c < cols) continue;
            ComplexMatrix unit(d, d);
            unit(r, c) = {1.0, 0.0};
            basis.push_back(unit);
        }
    }
    return basis;
}

// Builds both tables with the given method and with the per-pair reference and requires the same
// keys, the same generators and values that agree by close(). A failure is counted and the
// comparison goes on.
void compare(const std::string& name, const MatrixBasis& basis, ExpansionMethod method,
             std::size_t dense_buffer_entries = std::size_t{1} << 22) {
    ExpansionOptions options;
    options.method = method;
    options.dense_buffer_entries = dense_buffer_entries;
    // Copied from options so that the two runs differ in the method alone and share the buffer
    // size.
    ExpansionOptions reference = options;
    reference.method = ExpansionMethod::per_pair;
    const PairCoefficientMap f_ref = as_map(get_structure_constants(basis, reference));
    const PairCoefficientMap f = as_map(get_structure_constants(basis, options));
    // Needed besides the lookups below, which walk the reference and would not notice extra
    // entries in f.
    expect(f.size() == f_ref.size(), name + ": structure constants, number of entries");
    for (const auto& [key, value] : f_ref) {
        const auto found = f.find(key);
        const std::string where = name + ": structure constant (" + std::to_string(key[0]) +
                                  ", " + std::to_string(key[1]) + ")";
        expect(found != f.end(), where + " missing");
        if (found == f.end()) continue;
        expect(found->second.k == value.k, where + ": generator");
        expect(close(value.c, found->second.c), where + ": coefficient");
    }
    const TripleCoefficientMap d_ref = as_map(get_d_coefficients(basis, reference));
    const TripleCoefficientMap d = as_map(get_d_coefficients(basis, options));
    expect(d.size() == d_ref.size(), name + ": d-coefficients, number of entries");
    for (const auto& [key, value] : d_ref) {
        const auto found = d.find(key);
        const std::string where = name + ": d-coefficient (" + std::to_string(key[0]) + ", " +
                                  std::to_string(key[1]) + ", " + std::to_string(key[2]) + ")";
        expect(found != d.end(), where + " missing");
        if (found != d.end()) expect(close(value, found->second), where);
    }
}

// The dense method is forced on each basis, sparse ones included, so one basis is checked along
// several paths against the same reference.
void compare_all(const std::string& name, const MatrixBasis& basis) {
    compare(name + " [dense batched]", basis, ExpansionMethod::dense_batched);
    // Blocks of a few pairs: the products and solutions of one row of pairs in pieces.
    compare(name + " [dense batched, small blocks]", basis, ExpansionMethod::dense_batched, 40);
    compare(name + " [automatic]", basis, ExpansionMethod::automatic);
    // The sparse method is forced only where the automatic choice is already that method; on other
    // bases this run is skipped without a message.
    if (choose_expansion_method(basis) == ExpansionMethod::sparse_orthogonal) {
        compare(name + " [sparse orthogonal]", basis, ExpansionMethod::sparse_orthogonal);
    }
}

/// The dense solver's pseudo-inverse of a full-rank basis against zgelsd's, and its
/// complement: unit columns orthogonal to each other and to every basis matrix.
void check_full_rank_pseudo_inverse(const std::string& name, const MatrixBasis& basis) {
    const detail::PseudoInverse reference = detail::pseudo_inverse(basis);
    const detail::PseudoInverse qr = tensors::dense_solver(basis, false, 1, nullptr).inverse;
    const ComplexMatrix m = expansion_matrix(basis);
    const std::size_t rows = m.rows();
    const std::size_t n = m.cols();
    double largest = 0.0;
    for (std::size_t p = 0; p < rows; ++p) {
        for (std::size_t k = 0; k < n; ++k) {
            // Each inverse is read with its own leading dimension, since the two may be padded
            // differently; p is the matrix entry and k the generator.
            largest = std::max(largest, std::abs(qr.values[p * qr.ld + k] -
                                                 reference.values[p * reference.ld + k]));
        }
    }
    // The limit grows as the smallest singular value shrinks, because the pseudo-inverse has norm
    // 1 / sigma_min: at sigma_min = 0.01 a difference below 1e-10 passes.
    expect(largest < 1e-12 / reference.sigma_min, name + ": QR pseudo-inverse against zgelsd's");
    const std::size_t complement = qr.complement.size() / rows;
    // The complement is expected only when it has fewer columns than the basis. For 3x3 matrices,
    // 8 generators leave 1 column, 9 leave none, and 3 would leave 6, which is not below 3, so 0
    // is expected.
    expect(complement == (rows - n < n ? rows - n : 0), name + ": complement columns");
    for (std::size_t a = 0; a < complement; ++a) {
        const Complex* u = qr.complement.data() + a * rows;
        // Starting at b = a is enough: swapping the two columns just conjugates the inner product.
        for (std::size_t b = a; b < complement; ++b) {
            const Complex* v = qr.complement.data() + b * rows;
            Complex g{0.0, 0.0};
            for (std::size_t p = 0; p < rows; ++p) g += std::conj(u[p]) * v[p];
            expect(std::abs(g - Complex{a == b ? 1.0 : 0.0, 0.0}) < 1e-13,
                   name + ": complement orthonormal");
        }
        for (std::size_t k = 0; k < n; ++k) {
            Complex g{0.0, 0.0};
            // Column k of the expansion matrix starts at k * rows and holds basis matrix k as a
            // vector.
            for (std::size_t p = 0; p < rows; ++p) g += std::conj(u[p]) * m.data()[k * rows + p];
            expect(std::abs(g) < 1e-12, name + ": complement orthogonal to the basis");
        }
    }
}

/// A product's generators come out in ascending order, however many it reaches (the
/// sparse worker sorts few and many in different ways).
void check_sorted_generators(std::size_t count, unsigned seed) {
    // A shuffled list of 0 to 199 gives count distinct generators in random order, so count must
    // not exceed 200.
    std::vector<std::size_t> indices(200);
    for (std::size_t k = 0; k < indices.size(); ++k) indices[k] = k;
    std::shuffle(indices.begin(), indices.end(), std::mt19937_64(seed));
    detail::SparseAccumulator x(indices.size());
    for (std::size_t k = 0; k < count; ++k) x.add(indices[k], Complex{1.0, 0.0});
    // The order is promised only after this call, so it has to come before touched() is read.
    x.sort_touched();
    const auto touched = x.touched();
    std::vector<std::size_t> expected(indices.begin(), indices.begin() + count);
    std::sort(expected.begin(), expected.end());
    // This form of std::equal compares the lengths too, so a lost or repeated generator fails, and
    // a count of 0 must give an empty range.
    expect(std::equal(touched.begin(), touched.end(), expected.begin(), expected.end()),
           std::to_string(count) + " touched generators in ascending order");
}

}  // namespace

int main() {
    for (const std::size_t count : {0, 1, 2, 7, 32, 33, 150}) check_sorted_generators(count, 3);
    for (std::uint64_t d = 2; d <= 5; ++d) {
        compare_all("Gell-Mann d=" + std::to_string(d), gen_gellmann(d));
        compare_all("clock-and-shift d=" + std::to_string(d), gen_sylvester(d));
    }
    // compare_all leaves out the forced sparse run when this method is not chosen, so the choice
    // itself is checked here; otherwise a change in it would just reduce what is tested.
    expect(choose_expansion_method(gen_gellmann(6)) == ExpansionMethod::sparse_orthogonal,
           "Gell-Mann bases take the sparse orthogonal method");
    expect(choose_expansion_method(gen_sylvester(6)) == ExpansionMethod::sparse_orthogonal,
           "clock-and-shift bases take the sparse orthogonal method");
    compare_all("Pauli", pauli());
    // The sparse form from the entries kept by the scan (up to four a row on average) and
    // from the matrix read again (more), in one basis.
    for (const auto& [rows, cols] : {std::pair<std::size_t, std::size_t>{4, 6}, {5, 5}}) {
        // The 4x6 block has 24 entries over six rows, exactly four a row; the 5x5 block has 25,
        // just over four, so the two bases fall on either side of that limit.
        const MatrixBasis basis = block_and_units(6, rows, cols);
        const std::string name = "a " + std::to_string(rows) + "x" + std::to_string(cols) +
                                 " block and matrix units";
        expect(choose_expansion_method(basis) == ExpansionMethod::sparse_orthogonal,
               name + " takes the sparse orthogonal method");
        compare_all(name, basis);
    }
    // Monomial bases of larger size: products and expansions in O(d) per pair.
    MatrixBasis words;
    for (const ComplexMatrix& a : pauli_with_identity()) {
        for (const ComplexMatrix& b : pauli_with_identity()) {
            for (const ComplexMatrix& c : pauli_with_identity()) words.push_back(kron(kron(a, b), c));
        }
    }
    // The first word is the product of three identities because pauli_with_identity starts with
    // one. Of the 64 words, 63 = 8² - 1 remain.
    words.erase(words.begin());  // the identity
    compare("Pauli words, 3 qubits", words, ExpansionMethod::automatic);
    const MatrixBasis s3 = s3_words();
    compare("S3 words (permutations that do not commute)", s3, ExpansionMethod::automatic);
    for (const MatrixBasis& monomial : {words, gen_sylvester(4), s3}) {
        const auto sparse = detail::try_sparse_orthogonal(monomial);
        // The test of sparse comes first, as monomial can be read only when a sparse form was
        // returned.
        expect(sparse && sparse->monomial.has_value(), "monomial bases take the monomial path");
    }

    for (unsigned seed = 1; seed <= 5; ++seed) {
        // Four 2x2 matrices generally span the whole space, eight 3x3 ones fall one short of it,
        // and the cases of 5 and 11 exceed the dimensions 4 and 9, so their expansions are not
        // unique.
        compare_all("random 4 of 2x2, seed " + std::to_string(seed), random_basis(4, 2, seed));
        compare_all("random 8 of 3x3, seed " + std::to_string(seed), random_basis(8, 3, seed));
        compare_all("random 5 of 2x2 (n > m), seed " + std::to_string(seed),
                    random_basis(5, 2, seed));
        compare_all("random 11 of 3x3 (n > m), seed " + std::to_string(seed),
                    random_basis(11, 3, seed));
    }
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // The four sizes cover a complement of one column (8 of 9 and 15 of 16), a full basis
        // without one (9 of 9), and a basis too small for one to be expected (3 of 9).
        check_full_rank_pseudo_inverse("random 8 of 3x3", random_basis(8, 3, seed));
        check_full_rank_pseudo_inverse("random 9 of 3x3", random_basis(9, 3, seed));
        check_full_rank_pseudo_inverse("random 3 of 3x3", random_basis(3, 3, seed));
        check_full_rank_pseudo_inverse("random 15 of 4x4", random_basis(15, 4, seed));
    }
    expect(choose_expansion_method(random_basis(8, 3, 1)) == ExpansionMethod::dense_batched,
           "random bases take the dense method");

    // One matrix twice: the rank decision must be the one of the per-pair solve, whether
    // the copy gives an exactly zero singular value or one just above the cut-off.
    MatrixBasis twice = random_basis(3, 2, 9);
    // push_back accepts an element of the same vector even when it has to reallocate.
    twice.push_back(twice[1]);
    compare_all("random with a matrix twice", twice);
    MatrixBasis pauli_twice = pauli();
    // Index 2 is σz, so the copy goes in front of its original and the duplicate pair is the first
    // and last generator.
    pauli_twice.insert(pauli_twice.begin(), pauli_twice[2]);
    compare_all("[sz, sx, sy, sz]", pauli_twice);
    const MatrixBasis sx_twice{pauli()[0], pauli()[0]};
    compare_all("[sx, sx]", sx_twice);
    // These matrices are diagonal and commute, so the structure constants are empty and the
    // d-coefficients carry the comparison.
    const MatrixBasis projectors{matrix(2, {1, 0, 0, 0}), matrix(2, {0, 0, 0, 1}),
                                 matrix(2, {1, 0, 0, 0})};
    compare_all("[P0, P1, P0]", projectors);
    MatrixBasis with_zero = gen_gellmann(3);
    // A zero matrix adds a zero column to the expansion, so the rank stays below the number of
    // generators, and its products with the others vanish.
    with_zero.push_back(ComplexMatrix(3, 3));
    compare_all("Gell-Mann d=3 with a zero matrix", with_zero);

    if (failures == 0) std::puts("all expansion methods agree with the per-pair reference");
    return failures == 0 ? 0 : 1;
}
