// Generators scaled to unit norm: rank, conditioning and the zero cut-off are then judged
// on a basis whose scale no longer matters.
#include "tensors/prepared_basis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "base/allocation.hpp"
#include "lie_algebra/basis_analysis.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "linalg/lapack.hpp"
#include "linalg/operand_buffer.hpp"
#include "parallel/row_parallel.hpp"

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

/// Sparse method where the analysis of the (normalised) expansion basis finds its sparse
/// form, else dense. scans[k] is expansion[k]'s.
bool use_sparse_method(PreparedBasis& prepared, std::span<const detail::GeneratorScan> scans,
                       unsigned threads) {
    BasisAnalysis analysis = analyse_basis(prepared.expansion, prepared.d, scans, threads);
    if (analysis.method != ExpansionMethod::sparse_orthogonal) return false;
    prepared.method = ExpansionMethod::sparse_orthogonal;
    // Unit columns with normalised Gram deviation η: singular values within sqrt(1 ± η).
    prepared.condition = analysis.sparse->condition;
    prepared.sigma_min = analysis.sparse->sigma_min;
    prepared.gram_deviation = analysis.sparse->gram_deviation;
    prepared.sparse = std::move(analysis.sparse);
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

void check_rtol(std::optional<double> rtol) {
    if (rtol && !(*rtol > 0.0 && std::isfinite(*rtol))) {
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
    std::vector<std::pair<std::size_t, Complex>> non_finite_at(basis.n);
    detail::for_each_row(0, basis.n, threads, nullptr, [&]() -> detail::RowWork {
        struct Scratch {
            std::vector<Complex> entries;
            std::vector<detail::StagedEntry> non_zeros, scan;
        };
        auto scratch = std::make_shared<Scratch>();
        scratch->entries.resize(m);
        return [&, scratch](std::size_t k) {
            const std::size_t d = basis.d;
            // Each entry is read once, into memory of the call's own: another thread may
            // write the caller's array meanwhile, and every later pass must see the same
            // values.
            std::copy_n(basis.entries.data() + k * m, m, scratch->entries.begin());
            const Complex* entries = scratch->entries.data();
            if (const std::size_t p = first_non_finite({entries, m}); p < m) {
                faults[k] = Fault::non_finite;
                non_finite_at[k] = {p, entries[p]};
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
        throw NonFiniteEntry(k * m + non_finite_at[k].first, non_finite_at[k].second);
    }
    if (const std::size_t k = first(Fault::overflow); k < basis.n) {
        throw InvalidInput("basis generator " + std::to_string(k) +
                           " is too large: its norm overflows");
    }
    return scaled;
}

PreparedBasis prepare(ScaledBasis basis, bool with_identity, std::optional<double> rtol,
                      unsigned threads, const CancellationCheck& check_cancelled) {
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
    // well conditioned as its Gram matrix says: no factorisation is needed.
    if (with_identity) add_identity();
    if (use_sparse_method(prepared, scans, threads)) return prepared;
    write_out_kept(prepared.expansion, scans, basis.d, prepared.memory.get(), threads);

    // One factorisation judges the rank and whether the identity adds a dimension: it
    // comes last, so the factors of the generators before it are those of the basis alone.
    DenseSolver solver =
        dense_solver(prepared.expansion, with_identity, threads, check_cancelled);
    check_rank(solver.rank, basis.n);
    if (solver.last_dropped) {
        drop_identity();
        // Without the identity the basis may be orthogonal after all.
        if (use_sparse_method(prepared, scans, threads)) return prepared;
    }
    prepared.method = ExpansionMethod::dense_batched;
    prepared.gram_deviation = 0.0;
    prepared.sparse = nullptr;
    prepared.accuracy = solver.accuracy;
    prepared.condition = solver.accuracy.sigma_max * solver.accuracy.inverse_norm;
    prepared.sigma_min = solver.inverse.sigma_min;
    prepared.inverse = std::make_shared<const detail::PseudoInverse>(std::move(solver.inverse));
    if (!rtol) {
        // Without a cut-off of the caller's, the rounding level becomes the cut-off: it must
        // stay well below the coefficients it separates from zero.
        const RoundingEstimate estimate(prepared);
        const double level = estimate(1.0, 1.0, 0.0);
        if (!(level < coarsest_rounding)) {
            throw InvalidInput(
                "basis is too ill-conditioned: its condition number is " +
                format_number("%.3g", prepared.condition) +
                " (generators scaled to unit norm), so rounding reaches " +
                format_number("%.2g", level) +
                " of its coefficients; use a better conditioned basis or pass an rtol above "
                "that");
        }
    }
    return prepared;
}

/// An estimate of the rounding error of the normalised coefficients y of a pair (target t,
/// residual r), against the exact least-squares solution.
///
/// Dense method, y = P·t with P the computed M⁺, measured once on P itself (DenseAccuracy):
/// - t in the span: P·t − M⁺·t = (P·M − I)·M⁺·t, at most ‖P·M − I‖·‖y‖, doubled for the
///   power iteration's shortfall, plus u·√n·‖y‖ for the measurement's own rounding;
/// - the residual: P·r, at most ‖P·Π‖·‖r‖, doubled likewise;
/// - the product P·t: u·√m·‖row of P‖·‖t‖ per coefficient, the typical growth of rounding
///   over m terms (not m·u, the worst case, which no rounding seen here comes near);
/// - the products forming t: two sums of d terms of unit generators, u·2√d, through P.
/// Each with the constant c = 8.
///
/// Sparse method, on a Gram matrix I + E of deviation η, singular values within √(1 ± η):
/// - the products: 8(d+2)u, amplified by 1/σ_min;
/// - the inner products: c·u·√(d + m + n)·‖t‖/σ_min, and 2η/(1-η)·‖t‖/σ_min;
/// - the solution itself, LAPACK's first-order bound |δy| ≤ c·u·(2κ/cos θ + κ²·tan θ)·‖y‖
///   with sin θ = ‖r‖/‖t‖, that is c·u·‖y‖·(2κ‖t‖ + κ²‖r‖)/‖M·y‖. ‖M·y‖ = sqrt(‖t‖² − ‖r‖²)
///   loses its accuracy where r is nearly all of t; σ_min·‖y‖ bounds it from below there.
///   κ is within rounding of 1 for the bases this method takes.
///
/// The residual's norm, as t − M·y: c·u·√m·(‖t‖ + σ_max·‖y‖) (through the complement's
/// coordinates, less).
RoundingEstimate::RoundingEstimate(const PreparedBasis& basis)
    : dense_(basis.method == ExpansionMethod::dense_batched),
      condition_(basis.condition), sigma_min_(basis.sigma_min) {
    const double d = static_cast<double>(basis.d);
    const double m = d * d;
    const double n = static_cast<double>(basis.expansion.size());
    const double c = forward_constant * unit_roundoff;
    residual_per_target_ = c * std::sqrt(m);
    if (dense_) {
        const DenseAccuracy& a = basis.accuracy;
        products_ = c * 2.0 * std::sqrt(d) * a.row_norm_max;
        per_target_ = c * std::sqrt(m) * a.row_norm_max;
        per_coefficient_ = 2.0 * a.inverse_error + c * std::sqrt(n);
        per_residual_ = 2.0 * a.complement_gain;
        // As t − M·y; through the complement's coordinates it is smaller still.
        residual_per_coefficient_ = c * std::sqrt(m) * a.sigma_max;
        return;
    }
    const double eta = basis.gram_deviation;
    products_ = 8.0 * (d + 2.0) * unit_roundoff;
    per_target_ = c * std::sqrt(d + m + n) + 2.0 * eta / (1.0 - eta);
    residual_per_coefficient_ = c * std::sqrt(m) * (1.0 + eta);
}

double RoundingEstimate::operator()(double coefficient_norm, double target_norm,
                                    double residual_norm) const {
    if (dense_) {
        return products_ + per_target_ * target_norm + per_coefficient_ * coefficient_norm +
               per_residual_ * residual_norm;
    }
    const double applied = products_ + per_target_ * target_norm;
    double solution = 0.0;
    if (coefficient_norm > 0.0) {
        const double fitted = std::sqrt(std::max(target_norm * target_norm -
                                                     residual_norm * residual_norm,
                                                 0.0));
        const double denominator = std::max(fitted, sigma_min_ * coefficient_norm);
        solution = forward_constant * unit_roundoff * coefficient_norm *
                   (2.0 * condition_ * target_norm + condition_ * condition_ * residual_norm) /
                   denominator;
    }
    return applied / sigma_min_ + solution;
}

double RoundingEstimate::bound(double target_norm, double residual_norm) const {
    // ‖y‖ <= ‖t‖/σ_min.
    if (dense_) return (*this)(target_norm / sigma_min_, target_norm, residual_norm);
    return (products_ + per_target_ * target_norm +
            forward_constant * unit_roundoff *
                (2.0 * condition_ * target_norm + condition_ * condition_ * residual_norm)) /
           sigma_min_;
}

double RoundingEstimate::residual(double coefficient_norm, double target_norm) const {
    return residual_per_target_ * target_norm + residual_per_coefficient_ * coefficient_norm;
}

ExpansionLines expansion_lines(const PreparedBasis& basis, const RoundingEstimate& estimate,
                               std::optional<double> rtol, double coefficient_norm,
                               double target_norm, double residual_norm, bool span_checked) {
    if (rtol) {
        // The estimate proper, which needs ‖y‖, only where its bound does not settle it.
        if (!(estimate.bound(target_norm, residual_norm) < *rtol)) {
            check_rounding(basis, estimate(coefficient_norm, target_norm, residual_norm), *rtol);
        }
        if (span_checked) {
            check_rounding(basis, estimate.residual(coefficient_norm, target_norm), *rtol);
        }
        return {*rtol, *rtol};
    }
    return {estimate(coefficient_norm, target_norm, residual_norm),
            std::max(default_span_tolerance, estimate.residual(coefficient_norm, target_norm))};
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
