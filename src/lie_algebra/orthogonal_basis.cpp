#include "lie_algebra/orthogonal_basis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

#include "lie_algebra/expansion_error_bound.hpp"
#include "parallel/row_parallel.hpp"

namespace zolva::detail {

namespace {

/// Off-diagonal Gram entries may reach this fraction of sqrt(G_kk·G_ll): the scaled inner
/// products then differ from the least-squares solution by about as much, relative.
constexpr double orthogonality_tolerance = 1e-13;

/// A basis denser than this is expanded by the dense method.
constexpr double max_density = 0.25;

/// A generator whose norm is this small relative to the largest sits where the
/// reference's rank decision (singular values up to 2^-53 of the largest count as zero)
/// depends on rounding inside the SVD: left to the methods that share that decision.
constexpr double smallest_relative_norm = 0x1p-40;

/// The Frobenius norm of a generator from its scan: zero entries add nothing to either sum
/// that frobenius_norm takes, so a kept generator's non-zeros give it whole.
double norm_of(const ComplexMatrix& matrix, const GeneratorScan& scan, std::size_t m) {
    if (is_plain_sum_of_squares(scan.norm2) || !scan.is_staged()) {
        return frobenius_norm(scan.norm2, matrix.data(), m);
    }
    return scaled_frobenius_norm(scan.staged.size(),
                                 [&](std::size_t e) { return scan.staged[e].value; });
}

/// Generators and positions are numbered in 32 bits.
bool fits_sparse_indices(std::size_t n, std::size_t d) {
    return n <= std::numeric_limits<std::uint32_t>::max() &&
           d * d <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

std::optional<SparseOrthogonalBasis> try_sparse_orthogonal(const MatrixBasis& basis,
                                                           unsigned threads) {
    if (basis.empty() || basis.front().rows() == 0) return std::nullopt;
    const std::size_t n = basis.size();
    const std::size_t d = basis.front().rows();
    if (!fits_sparse_indices(n, d)) return std::nullopt;
    // Each generator on its own, so any number of threads finds the same.
    std::vector<GeneratorScan> scans(n);
    for_each_row(0, n, threads, nullptr, [&]() -> RowWork {
        auto scratch = std::make_shared<std::vector<StagedEntry>>();
        return [&, scratch](std::size_t k) { scans[k] = scan_generator(basis[k], d, *scratch); };
    });
    return try_sparse_orthogonal(basis, d, scans, threads);
}

std::optional<SparseOrthogonalBasis> try_sparse_orthogonal(const MatrixBasis& basis,
                                                           std::size_t d,
                                                           std::span<const GeneratorScan> scans,
                                                           unsigned threads) {
    const std::size_t n = basis.size();
    const std::size_t m = d * d;
    if (n == 0 || d == 0 || scans.size() != n || !fits_sparse_indices(n, d)) return std::nullopt;
    std::size_t non_zeros = 0;
    // A monomial matrix has one non-zero in each of its d rows.
    bool may_be_monomial = true;
    for (const GeneratorScan& scan : scans) {
        if (!scan.fits) return std::nullopt;
        non_zeros += scan.non_zeros;
        may_be_monomial = may_be_monomial && scan.non_zeros == d && scan.rows == d;
    }
    if (static_cast<double>(non_zeros) > max_density * static_cast<double>(n) *
                                             static_cast<double>(m)) {
        return std::nullopt;
    }

    // The compressed rows of every generator, each written in place on its own.
    SparseOrthogonalBasis sparse;
    sparse.d = d;
    sparse.n = n;
    sparse.entries.resize(non_zeros);
    sparse.entry_rows.resize(non_zeros);
    sparse.row_start.resize(n * (d + 1));
    std::vector<std::size_t> entries_start(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        entries_start[k + 1] = entries_start[k] + scans[k].non_zeros;
    }
    sparse.support_words = (d + 63) / 64;
    sparse.row_bits.assign(n * sparse.support_words, 0);
    sparse.column_bits.assign(n * sparse.support_words, 0);
    for_each_row(0, n, threads, nullptr, [&]() -> RowWork {
        // The bits are gathered here and written once: neighbouring generators' words
        // share cache lines, and their threads would take those lines from each other at
        // every entry.
        auto bits = std::make_shared<std::vector<std::uint64_t>>(2 * sparse.support_words);
        return [&, bits](std::size_t k) {
            std::fill(bits->begin(), bits->end(), 0);
            std::uint64_t* row_bits = bits->data();
            std::uint64_t* column_bits = bits->data() + sparse.support_words;
            std::size_t* row_start = sparse.row_start.data() + k * (d + 1);
            std::size_t entry = entries_start[k];
            std::size_t next_row = 0;  // the rows before it have their start
            for_each_non_zero(basis[k], scans[k], d, [&](std::size_t r, std::size_t c, Complex z) {
                for (; next_row <= r; ++next_row) row_start[next_row] = entry;
                sparse.entry_rows[entry] = static_cast<std::uint32_t>(r);
                sparse.entries[entry++] = {static_cast<std::uint32_t>(c), z};
                row_bits[r / 64] |= std::uint64_t{1} << (r % 64);
                column_bits[c / 64] |= std::uint64_t{1} << (c % 64);
            });
            for (; next_row <= d; ++next_row) row_start[next_row] = entry;
            std::copy_n(row_bits, sparse.support_words,
                        sparse.row_bits.data() + k * sparse.support_words);
            std::copy_n(column_bits, sparse.support_words,
                        sparse.column_bits.data() + k * sparse.support_words);
        };
    });

    // Which generators are non-zero at each position, with their entries there: those at
    // position p are entries_at[e] for e from at_start[p] to at_start[p + 1].
    std::vector<std::size_t> at_start(m + 1, 0);
    const auto for_each_entry = [&](auto&& visit) {
        for (std::size_t k = 0; k < n; ++k) {
            const SparseMatrix matrix = sparse.matrix(k);
            for (std::size_t e = matrix.begin(); e < matrix.end(); ++e) {
                visit(k, matrix.entry_rows[e] * d + matrix.entries[e].index,
                      matrix.entries[e].value);
            }
        }
    };
    for_each_entry([&](std::size_t, std::size_t p, Complex) { ++at_start[p + 1]; });
    for (std::size_t p = 0; p < m; ++p) at_start[p + 1] += at_start[p];
    std::vector<SparseEntry> entries_at(non_zeros);
    std::vector<std::size_t> at_fill(at_start.begin(), at_start.end() - 1);
    for_each_entry([&](std::size_t k, std::size_t p, Complex z) {
        entries_at[at_fill[p]++] = {static_cast<std::uint32_t>(k), z};
    });
    const auto at = [&](std::size_t p) {
        return std::span<const SparseEntry>(entries_at).subspan(at_start[p],
                                                               at_start[p + 1] - at_start[p]);
    };
    std::vector<double> norm2(n);
    std::vector<double> norms(n);
    for (std::size_t k = 0; k < n; ++k) {
        norm2[k] = scans[k].norm2;
        norms[k] = norm_of(basis[k], scans[k], m);
    }

    const double largest = std::sqrt(*std::max_element(norm2.begin(), norm2.end()));
    const double smallest = std::sqrt(*std::min_element(norm2.begin(), norm2.end()));
    if (!(smallest > 0.0 && smallest >= smallest_relative_norm * largest)) return std::nullopt;

    // η: the largest row sum of the normalised off-diagonal Gram entries, a bound on the
    // spectral norm of the deviation from orthogonality.
    std::vector<double> row_sum(n, 0.0);
    const auto add_gram = [&](std::size_t k, std::size_t l, Complex g) {
        const double normalised = std::abs(g) / std::sqrt(norm2[k] * norm2[l]);
        if (!(normalised <= orthogonality_tolerance)) return false;
        row_sum[k] += normalised;
        row_sum[l] += normalised;
        return true;
    };
    std::optional<MonomialBasis> monomial =
        may_be_monomial ? try_monomial(basis, d, scans, threads) : std::nullopt;
    if (monomial) {
        // Generators of different permutations share no position: only pairs within a
        // group have Gram entries, inner products of their d values.
        std::vector<std::vector<std::uint32_t>> members(monomial->groups.size());
        for (std::size_t k = 0; k < n; ++k) members[monomial->group_of[k]].push_back(static_cast<std::uint32_t>(k));
        for (const auto& group : members) {
            for (std::size_t a = 0; a < group.size(); ++a) {
                const Complex* u = monomial->values.data() + group[a] * d;
                for (std::size_t b = a + 1; b < group.size(); ++b) {
                    const Complex* v = monomial->values.data() + group[b] * d;
                    Complex g{0.0, 0.0};
                    for (std::size_t r = 0; r < d; ++r) g = cadd(g, cmul(std::conj(u[r]), v[r]));
                    if (!add_gram(group[a], group[b], g)) return std::nullopt;
                }
            }
        }
    } else {
        // From the positions two generators share; kept sparse, since a basis may hold
        // many generators that share no position.
        std::size_t shared_pairs = 0;
        for (std::size_t p = 0; p < m; ++p) shared_pairs += at(p).size() * at(p).size();
        if (static_cast<double>(shared_pairs) >
            static_cast<double>(d + 8) * static_cast<double>(non_zeros)) {
            return std::nullopt;
        }
        std::unordered_map<std::uint64_t, Complex> gram;
        gram.reserve(shared_pairs / 2);
        for (std::size_t p = 0; p < m; ++p) {
            const std::span<const SparseEntry> list = at(p);
            for (std::size_t a = 0; a < list.size(); ++a) {
                for (std::size_t b = a + 1; b < list.size(); ++b) {
                    const std::uint64_t pair = std::uint64_t{list[a].index} * n + list[b].index;
                    Complex& g = gram[pair];
                    g = cadd(g, cmul(std::conj(list[a].value), list[b].value));
                }
            }
        }
        for (const auto& [pair, g] : gram) {
            if (!add_gram(pair / n, pair % n, g)) return std::nullopt;
        }
    }
    const double eta = *std::max_element(row_sum.begin(), row_sum.end());
    if (!(eta < 0.5)) return std::nullopt;

    sparse.monomial = std::move(monomial);
    // The weights share the layout of the entries by position.
    sparse.weights_start = std::move(at_start);
    sparse.weights.resize(entries_at.size());
    for (std::size_t e = 0; e < entries_at.size(); ++e) {
        const SparseEntry& entry = entries_at[e];
        const Complex conjugate = std::conj(entry.value);
        const double scale = norm2[entry.index];
        sparse.weights[e] = {entry.index,
                             Complex{conjugate.real() / scale, conjugate.imag() / scale}};
    }
    // The singular values of a matrix with nearly orthogonal columns lie within a factor
    // sqrt(1 ± η) of the column norms.
    sparse.condition = largest / smallest * std::sqrt((1.0 + eta) / (1.0 - eta));
    sparse.sigma_min = smallest * std::sqrt(1.0 - eta);
    sparse.gram_deviation = eta;
    sparse.error_bound = PairErrorBound(std::move(norms), {.d = d,
                                                  .n = n,
                                                  .sigma_min = sparse.sigma_min,
                                                  .sigma_max = largest * std::sqrt(1.0 + eta),
                                                  .orthogonal_inner_products = true,
                                                  .gram_deviation = eta});
    return sparse;
}

}  // namespace zolva::detail
