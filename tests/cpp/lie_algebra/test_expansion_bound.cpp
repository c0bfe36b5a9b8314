// Differential test on hard bases: duplicates and scaled copies, near rank deficiency,
// mixed scales from 1e-160 to 1e150, nearly orthogonal bases, coefficients near the 1e-8
// line. The automatic method must give the per-pair reference's tables (same keys, same
// generators, values within the error bound), and the error bound must hold for every
// coefficient the batched methods compute, wherever they are forced to run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "checks.hpp"
#include "generators/gellmann.hpp"
#include "lie_algebra/d_coefficients.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/structure_constants.hpp"
#include "sylvester/sylvester.hpp"

using namespace zolva;
using namespace zolva::testing;

namespace {


// Three significant digits with an exponent where needed: std::to_string prints six decimals and
// would show a difference of 1e-160 as 0.000000.
std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", x);
    return text;
}
// |batched - reference| / bound over every coefficient, for the dense and sparse methods.
std::map<ExpansionMethod, double> largest_ratio;

using Rng = std::mt19937_64;

// The real and imaginary parts are independent normal draws with standard deviation scale. Inside
// the braces the two draws run left to right, so one generator state gives one matrix. The
// distribution is local, so nothing it holds back carries over to the next call.
ComplexMatrix random_matrix(std::size_t d, Rng& rng, double scale = 1.0) {
    std::normal_distribution<double> normal;
    ComplexMatrix m(d, d);
    for (std::size_t p = 0; p < m.size(); ++p) {
        m.data()[p] = {scale * normal(rng), scale * normal(rng)};
    }
    return m;
}

ComplexMatrix scaled(Complex s, const ComplexMatrix& m) { return scale(s, m); }

// The noise is absolute: epsilon is the standard deviation of each added component, whatever the
// size of m. For relative noise the caller multiplies first, as the nearly orthogonal kind does
// with epsilon * s. m must be square, since the noise is built from m.rows() alone.
ComplexMatrix plus_noise(const ComplexMatrix& m, double epsilon, Rng& rng) {
    return add(m, random_matrix(m.rows(), rng, epsilon));
}

/// A random basis of one of several hard kinds, chosen by `kind`.
MatrixBasis hard_basis(int kind, Rng& rng, int largest_d) {
    std::uniform_int_distribution<int> pick_d(2, largest_d);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const std::size_t d = static_cast<std::size_t>(pick_d(rng));
    const std::size_t m = d * d;
    MatrixBasis basis;
    // Both ends are included, so a call that picks an index passes the size less one as the upper
    // end.
    auto random_count = [&](std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(rng);
    };
    switch (kind) {
        case 0: {  // duplicates and scaled copies inside a random basis
            // At most m - 1 random matrices, then one to three copies, so the total can pass the
            // dimension m: for d = 2, three matrices and three copies make six in a space of
            // dimension four.
            const std::size_t n = random_count(1, m - 1);
            for (std::size_t k = 0; k < n; ++k) basis.push_back(random_matrix(d, rng));
            const Complex factors[] = {{1, 0}, {2, 0}, {-1, 0}, {0, 1}, {1e-3, 0}, {3, -4}};
            const std::size_t copies = random_count(1, 3);
            for (std::size_t c = 0; c < copies; ++c) {
                const ComplexMatrix& source = basis[random_count(0, basis.size() - 1)];
                // source refers into basis, but the scaled copy is a finished temporary before
                // insert moves or reallocates the elements, so the reference is not read
                // afterwards. The position is free, so a copy can land before its source, and a
                // later round can copy a copy.
                basis.insert(basis.begin() + static_cast<long>(random_count(0, basis.size())),
                             scaled(factors[random_count(0, 5)], source));
            }
            break;
        }
        case 1: {  // near rank deficiency
            // At least two matrices, so that back() and front() below are different elements.
            const std::size_t n = random_count(2, m);
            for (std::size_t k = 0; k < n; ++k) basis.push_back(random_matrix(d, rng));
            const double epsilons[] = {1e-6, 1e-10, 1e-13, 1e-15, 1e-16};
            // The smallest noise, 1e-16, is under half the spacing of doubles just above 1
            // (2.2e-16), so many entries of order one stay unchanged and the last matrix comes
            // close to an exact duplicate of the first.
            basis.back() = plus_noise(basis.front(), epsilons[random_count(0, 4)], rng);
            break;
        }
        case 2: {  // mixed scales from 1e-160 to 1e150
            const std::size_t n = random_count(1, m);
            for (std::size_t k = 0; k < n; ++k) {
                // The scale is drawn per matrix, so one basis can hold both extremes. At 1e-160
                // the squares of entries are near 1e-320, in the subnormal range; at 1e150 they
                // are near 1e300, close to the largest double.
                basis.push_back(random_matrix(d, rng, std::pow(10.0, -160.0 + 310.0 * uniform(rng))));
            }
            break;
        }
        case 3: {  // one scale for the whole basis, tiny to huge
            // The exponent runs from -170 to 50. Near the lower end squared entries such as 1e-340
            // underflow to zero, although the entries themselves are ordinary doubles.
            const double s = std::pow(10.0, -170.0 + 220.0 * uniform(rng));
            for (ComplexMatrix& g : gen_gellmann(d)) basis.push_back(scaled({s, 0}, g));
            break;
        }
        case 4: {  // nearly orthogonal: Gell-Mann or clock-and-shift, perturbed, rescaled
            MatrixBasis source = random_count(0, 1) ? gen_gellmann(d) : gen_sylvester(d);
            const double epsilons[] = {0.0, 1e-16, 1e-15, 1e-14, 5e-14, 1e-13};
            for (ComplexMatrix& g : source) {
                const double s = std::pow(10.0, -3.0 + 9.0 * uniform(rng));
                ComplexMatrix h = scaled({s, 0}, g);
                const double epsilon = epsilons[random_count(0, 5)];
                // The noise is multiplied by s, so the relative perturbation does not depend on
                // the rescaling: s = 1e6 with epsilon = 1e-13 adds noise of 1e-7. About one in
                // three generators with a non-zero epsilon is perturbed; the others stay exact
                // multiples of the source.
                if (epsilon > 0.0 && random_count(0, 2) == 0) h = plus_noise(h, epsilon * s, rng);
                basis.push_back(h);
            }
            break;
        }
        case 5: {  // a commutator coefficient near the 1e-8 line: [σx, σy] = 2i σz / s
            const Complex i{0.0, 1.0};
            ComplexMatrix sx(2, 2), sy(2, 2), sz(2, 2);
            sx(0, 1) = sx(1, 0) = 1.0;
            sy(0, 1) = -i;
            sy(1, 0) = i;
            sz(0, 0) = 1.0;
            sz(1, 1) = -1.0;
            // The coefficient on s·σz has size 2 / s, which is 1e-8 at s = 2e8. A relative shift
            // between 1e-16 and 1e-6 puts it just above the line (smaller s) or just below it
            // (larger s). At the smallest shifts 1 ± relative can round to 1 and s is 2e8 itself.
            const double relative = std::pow(10.0, -16.0 + 10.0 * uniform(rng));
            const double s = 2e8 * (1.0 + (uniform(rng) < 0.5 ? -relative : relative));
            basis = {sx, sy, scaled({s, 0}, sz)};
            // Half the time a small random matrix joins, in general not orthogonal to the other
            // three, so the same borderline coefficient is also met in a basis that is not
            // orthogonal.
            if (random_count(0, 1)) basis.push_back(random_matrix(2, rng, 1e-3));
            break;
        }
        case 6: {  // a Hermitian H with iH and powers of H: commuting pairs
            ComplexMatrix a = random_matrix(d, rng);
            ComplexMatrix h(d, d);
            for (std::size_t r = 0; r < d; ++r) {
                for (std::size_t c = 0; c < d; ++c) {
                    // Adding the conjugate transpose makes h Hermitian; on the diagonal the
                    // imaginary parts cancel exactly.
                    h(r, c) = cadd(a(r, c), std::conj(a(c, r)));
                }
            }
            // H and iH are linearly dependent over the complex numbers, so the basis is rank
            // deficient as well. H² comes from matmul with its own rounding, so its commutator
            // with H can be rounding noise where the exact value is zero.
            basis = {h, scaled({0, 1}, h), matmul(h, h), random_matrix(d, rng)};
            break;
        }
        default: {  // commuting blocks of large scale
            const double s = std::pow(10.0, 3.0 * uniform(rng));
            for (int b = 0; b < 3; ++b) {
                ComplexMatrix g(4, 4);
                const ComplexMatrix block = random_matrix(2, rng, s);
                for (std::size_t r = 0; r < 2; ++r) {
                    for (std::size_t c = 0; c < 2; ++c) g(r, c) = block(r, c);
                }
                // The two diagonal entries are real numbers, whose products are the same in either
                // order even after rounding. They cancel from the commutators and stay in the
                // anticommutators, while the 2x2 blocks in general do not commute.
                g(2, 2) = {s * uniform(rng), 0.0};
                g(3, 3) = {s * uniform(rng), 0.0};
                basis.push_back(g);
            }
            // Repeating the first matrix gives a pair that commutes exactly and a basis of four
            // with at most three independent matrices.
            basis.push_back(basis[0]);
            break;
        }
    }
    return basis;
}

using PairRecord = std::map<std::pair<std::size_t, std::size_t>, std::vector<Complex>>;

/// Every coefficient of every pair, dense, as one method computed it (no recomputation).
PairRecord all_coefficients(const MatrixBasis& basis, PairProduct product,
                            ExpansionMethod method, std::map<std::pair<std::size_t, std::size_t>, double>* bounds) {
    PairRecord record;
    ExpansionOptions options;
    options.method = method;
    // Returning true accepts the result as the method computed it. kept_bounds answers false for
    // some pairs instead, which is how a result is refused.
    expand_pair_products(basis, product, options, [&](const PairExpansion& pair) {
        // A generator missing from the pair's list has coefficient 0 here, so two methods that
        // list different generators can still be compared index by index.
        std::vector<Complex> x(basis.size(), Complex{0.0, 0.0});
        for (const Coefficient& c : pair.coefficients) x[c.k] = c.value;
        record[{pair.i, pair.j}] = x;
        if (bounds) (*bounds)[{pair.i, pair.j}] = pair.error_bound;
        return true;
    });
    return record;
}

std::string key_string(std::size_t i, std::size_t j) {
    std::string text = "(";
    text.append(std::to_string(i)).append(", ").append(std::to_string(j)).append(")");
    return text;
}

// Runs the forced method and the per-pair reference on the same basis and measures each difference
// against the bound that the forced method gave for that pair. Nothing is refused or recomputed,
// so the bound is tested even where the automatic method would not have kept the result.
void check_bound(const std::string& name, const MatrixBasis& basis, PairProduct product,
                 ExpansionMethod method) {
    std::map<std::pair<std::size_t, std::size_t>, double> bounds;
    const PairRecord batched = all_coefficients(basis, product, method, &bounds);
    const PairRecord reference = all_coefficients(basis, product, ExpansionMethod::per_pair, nullptr);
    const std::vector<Complex> zeros(basis.size(), Complex{0.0, 0.0});
    for (const auto& [key, x] : reference) {
        // A pair left out had an exactly zero product: every coefficient 0.
        const auto found = batched.find(key);
        const std::vector<Complex>& y = found == batched.end() ? zeros : found->second;
        // A bound of 0 for a left-out pair means that a single non-zero reference coefficient
        // fails the check below.
        const double bound = found == batched.end() ? 0.0 : bounds.at(key);
        for (std::size_t k = 0; k < x.size(); ++k) {
            // The larger of the two component errors, not the modulus: errors of 3e-16 and 4e-16
            // count as 4e-16, where the modulus would give 5e-16. compare_tables measures the same
            // way.
            const double difference = std::max(std::fabs(x[k].real() - y[k].real()),
                                               std::fabs(x[k].imag() - y[k].imag()));
            // Exact agreement passes even with a zero bound and keeps 0 / 0 out of the ratio. A
            // real difference with a zero bound becomes HUGE_VAL and fails.
            if (difference == 0.0) continue;
            const double ratio = bound > 0.0 ? difference / bound : HUGE_VAL;
            largest_ratio[method] = std::max(largest_ratio[method], ratio);
            expect(ratio <= 1.0, name + ": pair " + key_string(key.first, key.second) +
                                     " k = " + std::to_string(k) + " differs by " +
                                     number(difference) + ", beyond its bound " + number(bound));
        }
    }
}

/// The error bound of the result the automatic method keeps for each pair (0 where the
/// reference computed it), taken the way the tables take their coefficients.
std::map<std::pair<std::size_t, std::size_t>, double> kept_bounds(const MatrixBasis& basis,
                                                                  PairProduct product) {
    std::map<std::pair<std::size_t, std::size_t>, double> bounds;
    std::vector<Coefficient> kept;
    expand_pair_products(basis, product, ExpansionOptions{}, [&](const PairExpansion& pair) {
        // A refused result leaves no entry, and tolerance_of in compare_tables turns a missing
        // entry into 0. The contents of kept are not used here, just the verdict.
        if (!detail::collect_non_negligible(pair, kept)) return false;
        bounds[{pair.i, pair.j}] = pair.error_bound;
        return true;
    });
    return bounds;
}

void compare_tables(const std::string& name, const MatrixBasis& basis) {
    const ExpansionOptions automatic;
    ExpansionOptions reference;
    reference.method = ExpansionMethod::per_pair;
    std::map<std::pair<std::size_t, std::size_t>, double> bounds;
    // bounds is captured by reference, so refilling it between the two halves below changes the
    // tolerances this returns. A pair without an entry gets 0, which demands equal values.
    auto tolerance_of = [&](std::size_t i, std::size_t j) {
        const auto found = bounds.find({i, j});
        return found == bounds.end() ? 0.0 : found->second;
    };

    bounds = kept_bounds(basis, PairProduct::commutator);
    const PairCoefficientMap f = as_map(get_structure_constants(basis, automatic));
    const PairCoefficientMap f_ref = as_map(get_structure_constants(basis, reference));
    // Equal sizes together with each reference key being found below prove that the key sets are
    // the same; the loop alone would miss extra entries in f.
    expect(f.size() == f_ref.size(), name + ": structure constants, number of entries " +
                                         std::to_string(f.size()) + " vs " +
                                         std::to_string(f_ref.size()));
    for (const auto& [key, value] : f_ref) {
        const auto found = f.find(key);
        const std::string where = name + ": structure constant " + key_string(key[0], key[1]);
        expect(found != f.end(), where + " missing");
        if (found == f.end()) continue;
        expect(found->second.k == value.k, where + ": generator");
        const Complex difference = found->second.c - value.c;
        expect(std::max(std::fabs(difference.real()), std::fabs(difference.imag())) <=
                   tolerance_of(key[0], key[1]),
               where + ": value");
    }

    // Must be refilled before the d-coefficients are checked, or they would be held to the
    // commutators' bounds.
    bounds = kept_bounds(basis, PairProduct::anticommutator);
    const TripleCoefficientMap dc = as_map(get_d_coefficients(basis, automatic));
    const TripleCoefficientMap dc_ref = as_map(get_d_coefficients(basis, reference));
    expect(dc.size() == dc_ref.size(), name + ": d-coefficients, number of entries " +
                                           std::to_string(dc.size()) + " vs " +
                                           std::to_string(dc_ref.size()));
    for (const auto& [key, value] : dc_ref) {
        const auto found = dc.find(key);
        const std::string where = name + ": d-coefficient " + key_string(key[0], key[1]) +
                                  " k = " + std::to_string(key[2]);
        expect(found != dc.end(), where + " missing");
        if (found == dc.end()) continue;
        // Halved, as the bound's coefficients were before it.
        const Complex difference = found->second - value;
        expect(std::max(std::fabs(difference.real()), std::fabs(difference.imag())) <=
                   tolerance_of(key[0], key[1]) / 2.0,
               where);
    }
}

}  // namespace

int main() {
    // Indexed by seed % 8, so the order must follow the cases of hard_basis, with the default case
    // last.
    const char* kinds[] = {"copies",         "near rank deficiency", "mixed scales",
                           "one scale",      "nearly orthogonal",    "near the 1e-8 line",
                           "H with iH, H^2", "commuting blocks"};
    std::size_t sparse_runs = 0;
    // Many small bases, and a few larger ones where the growth with d, m and n shows.
    for (unsigned seed = 1; seed <= 1640; ++seed) {
        // A fresh generator per seed makes a basis independent of the seeds before it, so a
        // failing seed named in a message can be run alone.
        Rng rng(seed);
        const int kind = static_cast<int>(seed % 8);
        const MatrixBasis basis = hard_basis(kind, rng, seed <= 1600 ? 4 : 6);
        const std::string name = std::string(kinds[kind]) + ", seed " + std::to_string(seed);
        compare_tables(name, basis);
        // The batched methods are forced only on bases that pass this check; compare_tables above
        // has already run on the others.
        if (!detail::is_uniform_square_finite(basis)) continue;
        for (PairProduct product : {PairProduct::commutator, PairProduct::anticommutator}) {
            check_bound(name + " [dense]", basis, product, ExpansionMethod::dense_batched);
            if (detail::try_sparse_orthogonal(basis)) {
                // Counts a run per product, so one suitable basis adds two.
                ++sparse_runs;
                check_bound(name + " [sparse]", basis, product, ExpansionMethod::sparse_orthogonal);
            }
        }
    }

    // The cases found by hand: exactly commuting pairs that the batched methods used to
    // record, a near-orthogonal basis of widely different norms, and squared norms that
    // underflow.
    {
        Rng rng(4);
        const ComplexMatrix a = random_matrix(3, rng);
        compare_tables("[A, A]", {a, a});
        compare_tables("[A, 2A, -A, iA]", {a, scaled({2, 0}, a), scaled({-1, 0}, a), scaled({0, 1}, a)});
        MatrixBasis units;
        for (std::size_t p = 0; p < 9; ++p) {
            ComplexMatrix e(3, 3);
            e.data()[p] = 1.0;
            units.push_back(e);
        }
        // The second matrix overlaps units[1] by 9e-14 while both have norm close to 1, and the
        // first has norm 1e6. An overlap judged against the largest norm would look far smaller
        // than it is for this pair.
        MatrixBasis skewed{scaled({1e6, 0}, units[0]), add(units[3], scaled({9e-14, 0}, units[1])),
                           units[1]};
        for (std::size_t p : {2, 4, 5, 6, 7, 8}) skewed.push_back(units[p]);
        compare_tables("[1e6 E00, E10 + 9e-14 E01, E01, ...]", skewed);
        // Squared, 1e-165 gives 1e-330 and underflows to zero, while 5e-162 gives 2.5e-323, a
        // subnormal number with hardly any precision left.
        for (double s : {1e-165, 5e-162}) {
            ComplexMatrix p0(2, 2), p1(2, 2);
            p0(0, 0) = s;
            p1(1, 1) = s;
            compare_tables("projectors scaled by " + std::to_string(s), {p0, p1});
            const TripleCoefficientMap dc = as_map(get_d_coefficients({p0, p1}, {}));
            // The count is checked by itself because compare_tables would also pass if both
            // methods returned empty tables.
            expect(dc.size() == 4, "tiny projectors: four d-coefficients");
        }
    }

    std::printf("largest |batched - reference| / bound: dense %.3g, sparse %.3g (%zu sparse runs)\n",
                largest_ratio[ExpansionMethod::dense_batched],
                largest_ratio[ExpansionMethod::sparse_orthogonal], sparse_runs);
    // Without this the sparse checks could pass by not running, if changes to the bases or to the
    // orthogonality test shut the method out.
    expect(sparse_runs > 100, "the hard bases reach the sparse method");
    if (failures == 0) std::puts("the automatic method agrees with the per-pair reference");
    return failures == 0 ? 0 : 1;
}
