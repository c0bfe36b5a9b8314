#include "lie_algebra/monomial_basis.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "lie_algebra/coefficient_map.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "linalg/packed_complex.hpp"
#include "parallel/row_parallel.hpp"

namespace zolva::detail {

namespace {

/// Probe ratios are compared on a grid of 2^-20: far coarser than rounding, far finer than
/// the differences between the members of a group that the probes are chosen to show.
constexpr double signature_grid = 0x1p20;
constexpr std::size_t max_probes = 24;
/// t is taken for a multiple of one generator when what is left is rounding.
constexpr double residual_tolerance = 0x1p-40;

/// Keyed hash of the ratios value[r] / value[0] over the probe rows, quantised.
std::uint64_t signature(const Complex* values, const std::vector<std::uint32_t>& probes) {
    std::uint64_t words[2 * max_probes];
    std::size_t count = 0;
    const Complex first = values[0];
    for (std::uint32_t r : probes) {
        const Complex ratio = values[r] / first;
        words[count++] = static_cast<std::uint64_t>(std::llround(ratio.real() * signature_grid));
        words[count++] = static_cast<std::uint64_t>(std::llround(ratio.imag() * signature_grid));
    }
    return keyed_hash(words, count);
}

/// Probe rows that give every member a signature of its own, or none.
void choose_probes(MonomialGroup& group, const std::vector<std::uint32_t>& members,
                   const MonomialBasis& basis) {
    const std::size_t d = basis.d;
    auto distinct = [&] {
        group.by_signature.clear();
        for (std::uint32_t k : members) {
            const auto [at, inserted] = group.by_signature.emplace(
                signature(basis.values.data() + k * d, group.probes), k);
            if (!inserted) return false;
        }
        return true;
    };
    // Powers of two first (they separate sign patterns such as Pauli words), then the rest.
    std::vector<std::uint32_t> candidates;
    for (std::size_t r = 1; r < d; r *= 2) candidates.push_back(static_cast<std::uint32_t>(r));
    for (std::size_t r = 3; r < d; ++r) {
        if ((r & (r - 1)) != 0) candidates.push_back(static_cast<std::uint32_t>(r));
    }
    if (distinct()) return;
    for (std::uint32_t r : candidates) {
        if (group.probes.size() == max_probes) break;
        group.probes.push_back(r);
        if (distinct()) return;
    }
    group.by_signature.clear();  // no fast path for this group
}

}  // namespace

std::optional<MonomialBasis> try_monomial(const MatrixBasis& basis, std::size_t d,
                                          std::span<const GeneratorScan> scans,
                                          unsigned threads) {
    const std::size_t n = basis.size();
    MonomialBasis monomial;
    monomial.d = d;
    monomial.columns.resize(n * d);
    monomial.values.resize(n * d);
    monomial.norm2.resize(n);
    // Each generator on its own, so any number of threads finds the same.
    std::vector<unsigned char> is_monomial(n, 0);
    for_each_row(0, n, threads, nullptr, [&]() -> RowWork {
        auto column_used = std::make_shared<std::vector<unsigned char>>(d);
        return [&, column_used](std::size_t k) {
            std::fill(column_used->begin(), column_used->end(), 0);
            // One non-zero in each row, each in a column of its own.
            std::size_t next_row = 0;
            bool monomial_so_far = true;
            double sum = 0.0;
            for_each_non_zero(basis[k], scans[k], d, [&](std::size_t r, std::size_t c, Complex z) {
                if (!monomial_so_far) return;
                if (r != next_row || (*column_used)[c]) {
                    monomial_so_far = false;
                    return;
                }
                ++next_row;
                (*column_used)[c] = 1;
                monomial.columns[k * d + r] = static_cast<std::uint32_t>(c);
                monomial.values[k * d + r] = z;
                sum += z.real() * z.real() + z.imag() * z.imag();
            });
            if (!monomial_so_far || next_row != d) return;
            // As frobenius_norm of the matrix: its zeros add nothing to either sum.
            const double norm =
                is_plain_sum_of_squares(sum)
                    ? std::sqrt(sum)
                    : scaled_frobenius_norm(d, [&](std::size_t r) {
                          return monomial.values[k * d + r];
                      });
            monomial.norm2[k] = norm * norm;
            is_monomial[k] = 1;
        };
    });
    if (std::find(is_monomial.begin(), is_monomial.end(), 0) != is_monomial.end()) {
        return std::nullopt;
    }

    // Group by permutation; the first column names the only candidate group, and every
    // row must then agree (or the permutations would share a position).
    monomial.group_by_first_column.assign(d, -1);
    monomial.group_of.resize(n);
    std::vector<std::size_t> representative;
    std::vector<std::vector<std::uint32_t>> members;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t* columns = monomial.columns.data() + k * d;
        std::int64_t& group = monomial.group_by_first_column[columns[0]];
        if (group < 0) {
            group = static_cast<std::int64_t>(representative.size());
            representative.push_back(k);
            members.emplace_back();
        } else if (!std::equal(columns, columns + d,
                               monomial.columns.data() + representative[group] * d)) {
            return std::nullopt;
        }
        monomial.group_of[k] = static_cast<std::uint32_t>(group);
        members[group].push_back(static_cast<std::uint32_t>(k));
    }
    // Different permutations must differ in every row.
    std::vector<std::int64_t> owner(d * d, -1);
    for (std::size_t g = 0; g < representative.size(); ++g) {
        for (std::size_t r = 0; r < d; ++r) {
            std::int64_t& at = owner[r * d + monomial.columns[representative[g] * d + r]];
            if (at >= 0) return std::nullopt;
            at = static_cast<std::int64_t>(g);
        }
    }
    monomial.representative.assign(representative.begin(), representative.end());
    monomial.groups.resize(representative.size());
    for (std::size_t g = 0; g < representative.size(); ++g) {
        choose_probes(monomial.groups[g], members[g], monomial);
    }
    return monomial;
}

namespace {

GroupProduct group_product(const MonomialBasis& basis, std::uint32_t g, std::uint32_t h) {
    const std::size_t d = basis.d;
    const std::uint32_t* columns_g = basis.columns.data() + basis.representative[g] * d;
    const std::uint32_t* columns_h = basis.columns.data() + basis.representative[h] * d;
    GroupProduct product;
    bool identity = true;
    for (std::size_t r = 0; r < d; ++r) {
        // Row r of B_g·B_h has its non-zero in column π_h(π_g(r)); of B_h·B_g in π_g(π_h(r)).
        const std::uint32_t column = columns_h[columns_g[r]];
        if (columns_g[columns_h[r]] != column) return product;
        identity = identity && column == r;
    }
    product.commuting = true;
    product.identity = identity;
    const std::int64_t group = basis.group_by_first_column[columns_h[columns_g[0]]];
    if (group < 0) return product;
    // Only row 0 named the group: every row must agree with its permutation.
    const std::uint32_t* columns_k =
        basis.columns.data() + basis.representative[static_cast<std::size_t>(group)] * d;
    for (std::size_t r = 0; r < d; ++r) {
        if (columns_h[columns_g[r]] != columns_k[r]) return product;
    }
    product.group = group;
    return product;
}

/// group_product(g, h), worked out once for each h while the left group stays g.
const GroupProduct& cached_group_product(const MonomialBasis& basis, std::uint32_t g,
                                         std::uint32_t h, MonomialScratch& scratch) {
    if (scratch.products.size() != basis.groups.size()) {
        scratch.products.assign(basis.groups.size(), GroupProduct{});
        scratch.stamps.assign(basis.groups.size(), 0);
        scratch.stamp = 0;
        scratch.left_group = UINT32_MAX;
    }
    if (scratch.left_group != g) {
        scratch.left_group = g;
        if (++scratch.stamp == 0) {  // after 2^32 left groups the stamps could come back
            std::fill(scratch.stamps.begin(), scratch.stamps.end(), 0);
            scratch.stamp = 1;
        }
    }
    if (scratch.stamps[h] != scratch.stamp) {
        scratch.products[h] = group_product(basis, g, h);
        scratch.stamps[h] = scratch.stamp;
    }
    return scratch.products[h];
}

}  // namespace

std::optional<MonomialPair> expand_monomial_pair(const MonomialBasis& basis, std::size_t i,
                                                 std::size_t j, double sign,
                                                 const Complex& identity_part,
                                                 MonomialScratch& scratch) {
    const std::size_t d = basis.d;
    const GroupProduct& product =
        cached_group_product(basis, basis.group_of[i], basis.group_of[j], scratch);
    if (!product.commuting) return std::nullopt;  // two permutations: general path
    const std::uint32_t* columns_i = basis.columns.data() + i * d;
    const std::uint32_t* columns_j = basis.columns.data() + j * d;
    const Complex* values_i = basis.values.data() + i * d;
    const Complex* values_j = basis.values.data() + j * d;
    scratch.target.resize(d);
    scratch.residual.resize(d);
    // Row r of B_i·B_j: its one non-zero B_i[r][q]·B_j[q][c] with q = π_i(r), c = π_j(q),
    // bit for bit the sum the term-by-term product forms (every other term is zero).
    const bool with_identity = !is_zero_entry(identity_part);
    if (with_identity && !product.identity) return std::nullopt;  // t has two permutations
    PackedBits non_zero{0, 0};
    const PackedComplex signs{sign, sign};
    for (std::size_t r = 0; r < d; ++r) {
        const PackedComplex forward =
            packed_cmul(load_packed(values_i[r]), load_packed(values_j[columns_i[r]]));
        const PackedComplex backward =
            packed_cmul(load_packed(values_j[r]), load_packed(values_i[columns_j[r]]));
        const PackedComplex t = forward + signs * backward;
        store_packed(t, scratch.target[r]);
        non_zero |= magnitude_bits(t);
    }
    MonomialPair pair;
    if (with_identity) {
        for (std::size_t r = 0; r < d; ++r) {
            scratch.target[r] = csub(scratch.target[r], identity_part);
        }
    } else if ((non_zero[0] | non_zero[1]) == 0) {
        pair.zero = true;
        return pair;
    }
    // The generator t would be a multiple of, when its permutation is a group's: looked up
    // first, so that the sum of |t_r|² and the inner product with it, two chains of
    // dependent additions, run side by side.
    const Complex* values_k = nullptr;
    std::uint32_t k = 0;
    if (product.group >= 0) {
        const MonomialGroup& group = basis.groups[static_cast<std::size_t>(product.group)];
        if (!group.by_signature.empty() && !is_zero_entry(scratch.target[0])) {
            const auto found =
                group.by_signature.find(signature(scratch.target.data(), group.probes));
            if (found != group.by_signature.end()) {
                k = found->second;
                values_k = basis.values.data() + k * d;
            }
        }
    }
    double sum = 0.0;
    const PackedComplex conjugate{1.0, -1.0};
    PackedComplex inner{0.0, 0.0};
    if (values_k) {
        for (std::size_t r = 0; r < d; ++r) {
            const PackedComplex t = load_packed(scratch.target[r]);
            sum += squared_magnitude(t);
            inner += packed_cmul(conjugate * load_packed(values_k[r]), t);
        }
    } else {
        for (std::size_t r = 0; r < d; ++r) sum += squared_magnitude(load_packed(scratch.target[r]));
    }
    // Commuting pairs whose products round differently (powers of ω) leave rounding only.
    pair.target_norm = frobenius_norm(sum, scratch.target.data(), d);
    const double rounding = 8.0 * (static_cast<double>(d) + 2.0) * 0x1p-53 *
                            std::sqrt(basis.norm2[i] * basis.norm2[j]);
    if (pair.target_norm <= rounding) {
        pair.rounding_only = true;
        pair.residual_norm = pair.target_norm;
        return pair;
    }
    if (!values_k) return std::nullopt;  // not a multiple of one generator's permutation
    const PackedComplex x = inner / PackedComplex{basis.norm2[k], basis.norm2[k]};
    sum = 0.0;
    PackedBits residual_bits{0, 0};
    for (std::size_t r = 0; r < d; ++r) {
        const PackedComplex left =
            load_packed(scratch.target[r]) - packed_cmul(x, load_packed(values_k[r]));
        store_packed(left, scratch.residual[r]);
        residual_bits |= magnitude_bits(left);
        sum += squared_magnitude(left);
    }
    pair.k = k;
    pair.x = to_complex(x);
    // An exact product leaves nothing; only a sum of squares that may have underflowed
    // needs the entries scanned again.
    const bool exact = (residual_bits[0] | residual_bits[1]) == 0;
    pair.residual_norm = exact ? 0.0 : frobenius_norm(sum, scratch.residual.data(), d);
    // What is left must be rounding: of t itself, or of the two products when t is their
    // near cancellation, (1 - ω^k)·B_k with ω^k close to 1.
    if (!(pair.residual_norm <= std::max(residual_tolerance * pair.target_norm, rounding))) {
        return std::nullopt;
    }
    return pair;
}

}  // namespace zolva::detail
