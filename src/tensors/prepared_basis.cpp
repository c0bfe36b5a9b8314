// Generators scaled to unit norm: rank, conditioning and the zero cut-off are then judged
// on a basis whose scale no longer matters.
#include "tensors/prepared_basis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "lie_algebra/allocation.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/row_parallel.hpp"
#include "lie_algebra/lapack.hpp"
#include "lie_algebra/operand_buffer.hpp"
#include "lie_algebra/orthogonal_basis.hpp"

namespace zolva::tensors {

namespace {

constexpr double unit_roundoff = 0x1p-53;
/// The constant of the rounding estimate (see rounding_estimate).
constexpr double forward_constant = 8.0;

ComplexMatrix normalised_identity(std::size_t d) {
    ComplexMatrix identity(d, d);
    const double entry = 1.0 / std::sqrt(static_cast<double>(d));
    for (std::size_t r = 0; r < d; ++r) identity(r, r) = {entry, 0.0};
    return identity;
}

/// Singular values (and zgelsd's rank) of the expansion matrix of `basis`.
lapack::LeastSquaresSummary singular_values(const MatrixBasis& basis) {
    const ComplexMatrix matrix = expansion_matrix(basis);
    const std::size_t m = matrix.rows();
    const std::size_t n = matrix.cols();
    std::vector<Complex> a = operand_buffer<Complex>(matrix.size());
    std::copy_n(matrix.data(), matrix.size(), a.begin());
    // Any right-hand side will do: only the factorisation is wanted.
    std::vector<Complex> b = operand_buffer<Complex>(std::max<std::size_t>({1, m, n}),
                                                     Complex{1.0, 0.0});
    return lapack::zgelsd(m, n, 1, a.data(), std::max<std::size_t>(1, m), b.data(), b.size());
}

void set_conditioning(PreparedBasis& prepared, const lapack::LeastSquaresSummary& summary) {
    const auto& s = summary.singular_values;
    prepared.condition = s.front() / s.back();
    prepared.sigma_min = s.back();
}

/// Sparse method where the (normalised) expansion basis is orthogonal enough, else dense.
/// scans[k] is expansion[k]'s.
bool use_sparse_method(PreparedBasis& prepared, std::span<const detail::GeneratorScan> scans,
                       unsigned threads) {
    auto sparse = detail::try_sparse_orthogonal(prepared.expansion, prepared.d, scans, threads);
    if (!sparse) return false;
    prepared.method = ExpansionMethod::sparse_orthogonal;
    // Unit columns with normalised Gram deviation η: singular values within sqrt(1 ± η).
    prepared.condition = sparse->condition;
    prepared.sigma_min = sparse->sigma_min;
    prepared.gram_deviation = sparse->gram_deviation;
    prepared.sparse = std::make_shared<const detail::SparseOrthogonalBasis>(std::move(*sparse));
    return true;
}

/// A zero entry with a negative zero part, which only a stored matrix gives back.
bool is_negative_zero_entry(Complex z) {
    return detail::is_zero_entry(z) && (std::signbit(z.real()) || std::signbit(z.imag()));
}

/// What one pass over a generator's entries finds.
struct NonZeros {
    std::size_t count = 0;
    /// The sum of |z|² over them in order: that of all entries, as a zero adds nothing.
    double sum_of_squares = 0.0;
    bool negative_zero = false;  ///< a negative zero entry among them
};

/// The non-zeros of a d x d generator; `kept` holds them, in row-major order, while there
/// are no more than a scan keeps.
NonZeros find_non_zeros(const Complex* entries, std::size_t d,
                        std::vector<detail::StagedEntry>& kept) {
    NonZeros found;
    kept.clear();
    const std::size_t kept_limit = detail::staged_per_row * d;
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            const Complex z = entries[r * d + c];
            if (detail::is_zero_entry(z)) {
                found.negative_zero |= is_negative_zero_entry(z);
                continue;
            }
            found.sum_of_squares += z.real() * z.real() + z.imag() * z.imag();
            if (++found.count <= kept_limit) {
                kept.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), z});
            }
        }
    }
    return found;
}

/// The scan of the scaled generator, whose entries are scaled_entry(entries[p]). Where
/// `kept` holds every non-zero, only they are scaled: a zero stays zero, signs and all, when
/// divided. A non-zero may underflow to a zero with a negative part: `found` learns of it.
template <class ScaledEntry>
detail::GeneratorScan scan_scaled(const Complex* entries, std::size_t d, NonZeros& found,
                                  std::span<const detail::StagedEntry> kept,
                                  const ScaledEntry& scaled_entry,
                                  std::vector<detail::StagedEntry>& scratch) {
    if (found.count == kept.size()) {
        return detail::scan_entries(
            d,
            [&](auto&& visit) {
                for (const detail::StagedEntry& entry : kept) {
                    const Complex z = scaled_entry(entry.value);
                    found.negative_zero |= is_negative_zero_entry(z);
                    visit(entry.row, entry.column, z);
                }
            },
            scratch);
    }
    return detail::scan_entries(
        d,
        [&](auto&& visit) {
            for (std::size_t r = 0; r < d; ++r) {
                for (std::size_t c = 0; c < d; ++c) visit(r, c, scaled_entry(entries[r * d + c]));
            }
        },
        scratch);
}

/// Every generator left empty where its scan kept the non-zeros, written out densely into
/// `memory`: the same matrix as scaling would have stored.
void write_out_kept(MatrixBasis& expansion, std::span<const detail::GeneratorScan> scans,
                    std::size_t d, ChunkedStorage* memory, unsigned threads) {
    detail::for_each_row(0, expansion.size(), threads, nullptr, [&]() -> detail::RowWork {
        return [&](std::size_t k) {
            if (expansion[k].size() != 0 || !scans[k].is_staged()) return;
            ComplexMatrix matrix(d, d, StorageOrder::row_major, memory);
            for (const detail::StagedEntry& entry : scans[k].staged) {
                matrix(entry.row, entry.column) = entry.value;
            }
            expansion[k] = std::move(matrix);
        };
    });
}

}  // namespace

std::string format_number(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

void check_basis(StackedView basis) {
    if (basis.n == 0 || basis.d == 0) {
        throw InvalidInput("basis must hold at least one generator of side at least 1");
    }
    if (basis.entries.size() != checked_mul(basis.n, checked_mul(basis.d, basis.d))) {
        throw Error("stacked basis: the entry count does not match n·d·d");
    }
}

void check_rank(std::size_t rank, std::size_t n) {
    if (rank < n) {
        throw InvalidInput("basis must be linearly independent: its numerical rank is " +
                           std::to_string(rank) + " for " + std::to_string(n) +
                           " generators (judged on the generators scaled to unit norm)");
    }
}

void check_rtol(double rtol) {
    if (!(rtol > 0.0 && std::isfinite(rtol))) {
        throw InvalidInput("rtol must be a positive finite number");
    }
}

ScaledBasis scale_generators(StackedView basis, unsigned threads) {
    ScaledBasis scaled;
    scaled.n = basis.n;
    scaled.d = basis.d;
    const std::size_t m = checked_mul(basis.d, basis.d);
    scaled.memory =
        std::make_shared<ChunkedStorage>(checked_mul(basis.n, checked_mul(m, sizeof(Complex))));
    // Room for the identity that prepare() may append.
    scaled.generators.reserve(basis.n + 1);
    // Each bound to the storage, so that assigning it a matrix there moves no entries.
    for (std::size_t k = 0; k < basis.n; ++k) scaled.generators.emplace_back(scaled.memory.get());
    scaled.norms.resize(basis.n);
    scaled.scans.resize(basis.n);
    // Each generator on its own, so any number of threads gives the same. A NaN or
    // infinite entry anywhere is reported before a norm that overflows, each the first.
    enum class Fault : unsigned char { none, non_finite, overflow };
    std::vector<Fault> faults(basis.n, Fault::none);
    detail::for_each_row(0, basis.n, threads, nullptr, [&]() -> detail::RowWork {
        struct Scratch {
            std::vector<detail::StagedEntry> non_zeros, scan;
        };
        auto scratch = std::make_shared<Scratch>();
        return [&, scratch](std::size_t k) {
            const std::size_t d = basis.d;
            const Complex* entries = basis.entries.data() + k * m;
            if (first_non_finite({entries, m}) < m) {
                faults[k] = Fault::non_finite;
                return;
            }
            NonZeros found = find_non_zeros(entries, d, scratch->non_zeros);
            const double norm = detail::frobenius_norm(found.sum_of_squares, entries, m);
            if (!std::isfinite(norm)) {
                faults[k] = Fault::overflow;
                return;
            }
            scaled.norms[k] = norm;
            // A zero generator stays zero; the rank check names what that does.
            const auto scaled_entry = [&](Complex z) {
                return norm > 0.0 ? Complex{z.real() / norm, z.imag() / norm}
                                  : Complex{0.0, 0.0};
            };
            detail::GeneratorScan scan =
                scan_scaled(entries, d, found, scratch->non_zeros, scaled_entry, scratch->scan);
            // Stored where the kept non-zeros cannot give the matrix back, bit for bit.
            if (norm == 0.0 || found.negative_zero || !scan.is_staged()) {
                ComplexMatrix matrix(d, d, StorageOrder::row_major, scaled.memory.get());
                for (std::size_t p = 0; p < m; ++p) matrix.data()[p] = scaled_entry(entries[p]);
                scaled.generators[k] = std::move(matrix);
            }
            scaled.scans[k] = std::move(scan);
        };
    });
    const auto first = [&](Fault fault) {
        return static_cast<std::size_t>(std::find(faults.begin(), faults.end(), fault) -
                                        faults.begin());
    };
    if (const std::size_t k = first(Fault::non_finite); k < basis.n) {
        throw NonFiniteEntry(k * m + first_non_finite(basis.entries.subspan(k * m, m)));
    }
    if (const std::size_t k = first(Fault::overflow); k < basis.n) {
        throw InvalidInput("basis generator " + std::to_string(k) +
                           " is too large: its norm overflows");
    }
    return scaled;
}

PreparedBasis prepare(ScaledBasis basis, bool with_identity, unsigned threads) {
    PreparedBasis prepared;
    prepared.n = basis.n;
    prepared.d = basis.d;
    prepared.norms = std::move(basis.norms);
    prepared.memory = std::move(basis.memory);
    prepared.expansion = std::move(basis.generators);
    std::vector<detail::GeneratorScan> scans = std::move(basis.scans);

    const auto add_identity = [&] {
        prepared.expansion.push_back(normalised_identity(basis.d));
        std::vector<detail::StagedEntry> scratch;
        scans.push_back(detail::scan_generator(prepared.expansion.back(), basis.d, scratch));
        prepared.with_identity = true;
    };
    const auto drop_identity = [&] {
        prepared.expansion.pop_back();
        scans.pop_back();
        prepared.with_identity = false;
    };
    // An orthogonal basis (with the identity, when asked for) is independent and as
    // well conditioned as its Gram matrix says: no SVD is needed.
    if (with_identity) {
        add_identity();
        if (use_sparse_method(prepared, scans, threads)) return prepared;
        drop_identity();
    } else if (use_sparse_method(prepared, scans, threads)) {
        return prepared;
    }
    write_out_kept(prepared.expansion, scans, basis.d, prepared.memory.get(), threads);

    const lapack::LeastSquaresSummary own = singular_values(prepared.expansion);
    check_rank(own.rank, basis.n);
    prepared.method = ExpansionMethod::dense_batched;
    prepared.gram_deviation = 0.0;
    prepared.sparse = nullptr;
    set_conditioning(prepared, own);
    if (with_identity) {
        // The identity joins the expansion unless it lies in the span of the basis.
        add_identity();
        const lapack::LeastSquaresSummary with_identity = singular_values(prepared.expansion);
        if (with_identity.rank > basis.n) {
            set_conditioning(prepared, with_identity);
            return prepared;
        }
        drop_identity();
        use_sparse_method(prepared, scans, threads);
    }
    return prepared;
}

detail::PseudoInverse pseudo_inverse_of(const PreparedBasis& prepared) {
    return detail::full_rank_pseudo_inverse(prepared.expansion, prepared.sigma_min,
                                            prepared.sigma_min * prepared.condition);
}

/// An estimate of the rounding error of every normalised coefficient of a pair, against
/// the exact least-squares solution:
/// - the products: four complex sums of d terms of unit generators, 8(d+2)u, amplified by
///   1/σ_min;
/// - applying the factorisation to t: u·√(d + m + n)·‖t‖/σ_min, the typical growth of
///   rounding over that many operations (the engine's worst-case bound grows linearly and,
///   overstates the differences seen more and more with the dimension, by thousands at
///   d = 10; measured against the per-pair solve this estimate keeps a margin of 5 on
///   2 x 2 bases and above 30 from d = 4 on);
/// - the sparse method's inner products on a Gram matrix I + E: 2η/(1-η)·‖t‖/σ_min;
/// - the least-squares solution itself, LAPACK's first-order bound
///   |δy| ≤ c·u·(2κ/cos θ + κ²·tan θ)·‖y‖ with sin θ = ‖r‖/‖t‖, that is
///   c·u·‖y‖·(2κ‖t‖ + κ²‖r‖)/‖M·y‖. ‖M·y‖ = sqrt(‖t‖² − ‖r‖²) loses its accuracy where r is
///   nearly all of t; σ_min·‖y‖ bounds it from below there.
RoundingEstimate::RoundingEstimate(const PreparedBasis& basis)
    : condition_(basis.condition), sigma_min_(basis.sigma_min) {
    const double d = static_cast<double>(basis.d);
    const double n = static_cast<double>(basis.expansion.size());
    const double eta = basis.gram_deviation;
    products_ = 8.0 * (d + 2.0) * unit_roundoff;
    per_target_ = forward_constant * unit_roundoff * std::sqrt(d + d * d + n) +
                  2.0 * eta / (1.0 - eta);
}

double RoundingEstimate::operator()(double coefficient_norm, double target_norm,
                                    double residual_norm) const {
    const double applied = products_ + per_target_ * target_norm;
    double solution = 0.0;
    if (coefficient_norm > 0.0) {
        const double fitted = std::sqrt(std::max(target_norm * target_norm -
                                                     residual_norm * residual_norm,
                                                 0.0));
        const double denominator = std::max(fitted, sigma_min_ * coefficient_norm);
        solution = forward_constant * unit_roundoff * coefficient_norm *
                   conditioned(target_norm, residual_norm) / denominator;
    }
    return applied / sigma_min_ + solution;
}

double RoundingEstimate::bound(double target_norm, double residual_norm) const {
    return (products_ + per_target_ * target_norm +
            forward_constant * unit_roundoff * conditioned(target_norm, residual_norm)) /
           sigma_min_;
}

double RoundingEstimate::conditioned(double target_norm, double residual_norm) const {
    return 2.0 * condition_ * target_norm + condition_ * condition_ * residual_norm;
}

void check_rounding(const PreparedBasis& basis, double estimate, double rtol) {
    if (estimate < rtol) return;
    throw InvalidInput(
        "basis is too ill-conditioned for rtol = " + format_number("%g", rtol) +
        ": its condition number is " + format_number("%.3g", basis.condition) +
        " (generators scaled to unit norm), so rounding could reach the zero cut-off; "
        "use a better conditioned basis or a larger rtol");
}

}  // namespace zolva::tensors
