// Breadth first: the generators, then level by level the commutators of the elements found
// last with the generator elements. Each block of candidates is formed on the threads,
// projected off the span by two passes of block Gram-Schmidt (matrix products; one left
// below half its line by the first is dropped), then taken in order: a candidate is new
// only where what is left of it is above rounding. Vectors hold only the entries in the
// blocks the generators share (block_layout.hpp).
#include "tensors/lie_closure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/allocation.hpp"
#include "linalg/blas.hpp"
#include "linalg/fortran_int.hpp"
#include "linalg/operand_buffer.hpp"
#include "parallel/row_parallel.hpp"
#include "tensors/block_layout.hpp"
#include "tensors/column_store.hpp"

extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n,
                        double* a, const int* lda, double* s, double* u, const int* ldu,
                        double* vt, const int* ldvt, double* work, const int* lwork, int* info,
                        std::size_t jobu_length, std::size_t jobvt_length);
extern "C" void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n,
                        zolva::Complex* a, const int* lda, double* s, zolva::Complex* u,
                        const int* ldu, zolva::Complex* vt, const int* ldvt,
                        zolva::Complex* work, const int* lwork, double* rwork, int* info,
                        std::size_t jobu_length, std::size_t jobvt_length);

extern "C" void dgemv_(const char* trans, const int* m, const int* n, const double* alpha,
                       const double* a, const int* lda, const double* x, const int* incx,
                       const double* beta, double* y, const int* incy, std::size_t trans_length);
extern "C" void zgemv_(const char* trans, const int* m, const int* n, const zolva::Complex* alpha,
                       const zolva::Complex* a, const int* lda, const zolva::Complex* x,
                       const int* incx, const zolva::Complex* beta, zolva::Complex* y,
                       const int* incy, std::size_t trans_length);

namespace zolva::tensors {

namespace {

constexpr double unit_roundoff = 0x1p-53;
/// The margin of the rounding level over the typical growth of rounding it is built from.
constexpr double level_margin = 64.0;
/// Candidates formed and projected together.
constexpr std::size_t block_candidates = 256;
/// The projection's tasks have fixed sizes, so that bits do not depend on the thread count:
/// coefficients by tiles of elements x candidates (each packs its share of both), the
/// subtraction by slices of coordinates (each packs its rows of the elements once).
constexpr std::size_t tile_elements = 32;
constexpr std::size_t tile_candidates = 32;
constexpr std::size_t least_slice = 64;
constexpr std::size_t most_slices = 32;
/// Columns copied by one task of a gathering, and those of a coefficient task that takes
/// the elements whole.
constexpr std::size_t gather_columns = 8;
/// The most bytes of elements that one coefficient task takes whole.
constexpr std::size_t whole_elements_bytes = std::size_t{2} << 20;
/// Candidates taken as one part (see Closure::take).
constexpr std::size_t take_columns = 32;

double magnitude_squared(double x) { return x * x; }
double magnitude_squared(Complex z) { return z.real() * z.real() + z.imag() * z.imag(); }

/// The largest real or imaginary part of the entries: dividing by it brings any finite
/// matrix to entries of at most 1, whose squares neither overflow nor all underflow.
double largest_part(const Complex* a, std::size_t count) {
    double largest = 0.0;
    for (std::size_t e = 0; e < count; ++e) {
        largest = std::max({largest, std::abs(a[e].real()), std::abs(a[e].imag())});
    }
    return largest;
}
Complex divided(Complex z, double scale) { return {z.real() / scale, z.imag() / scale}; }

template <class T>
double magnitude_squared_sum(const T* v, std::size_t length) {
    double sum = 0.0;
    for (std::size_t e = 0; e < length; ++e) sum += magnitude_squared(v[e]);
    return sum;
}
template <class T>
double norm_of(const T* v, std::size_t length) {
    return std::sqrt(magnitude_squared_sum(v, length));
}

/// C = Aᴴ·B (A length x rows, B length x cols, column-major with leading dimension ld;
/// C rows x cols with leading dimension ldc, rows where not given).
void adjoint_times(std::size_t rows, std::size_t cols, std::size_t length, std::size_t ld,
                   const double* a, const double* b, double* c, std::size_t ldc = 0) {
    blas::dgemm(blas::Op::transpose, blas::Op::none, rows, cols, length, a, ld, b, ld, c,
                ldc == 0 ? rows : ldc);
}
void adjoint_times(std::size_t rows, std::size_t cols, std::size_t length, std::size_t ld,
                   const Complex* a, const Complex* b, Complex* c, std::size_t ldc = 0) {
    blas::zgemm(blas::Op::adjoint, blas::Op::none, rows, cols, length, a, ld, b, ld, c,
                ldc == 0 ? rows : ldc);
}
/// B = B − A·C (A length x rows and B length x cols with leading dimension ld, C rows x cols
/// with leading dimension ldc, rows where not given).
void subtract_product(std::size_t length, std::size_t cols, std::size_t rows, std::size_t ld,
                      const double* a, const double* c, double* b, std::size_t ldc = 0) {
    blas::dgemm(blas::Op::none, blas::Op::none, length, cols, rows, a, ld, c,
                ldc == 0 ? rows : ldc, b, ld, -1.0, 1.0);
}
void subtract_product(std::size_t length, std::size_t cols, std::size_t rows, std::size_t ld,
                      const Complex* a, const Complex* c, Complex* b, std::size_t ldc = 0) {
    blas::zgemm(blas::Op::none, blas::Op::none, length, cols, rows, a, ld, c,
                ldc == 0 ? rows : ldc, b, ld, {-1.0, 0.0}, {1.0, 0.0});
}
/// The same for one column (c = Aᴴ·v, v = v − A·c) by matrix-vector products, which cost
/// no packing of A: the candidates projected one by one off a few elements are many.
void adjoint_times_vector(std::size_t rows, std::size_t length, const double* a,
                          const double* v, double* c) {
    const int m = to_fortran_int(length, "dgemv", "M");
    const int n = to_fortran_int(rows, "dgemv", "N");
    const int one = 1;
    const double alpha = 1.0, beta = 0.0;
    dgemv_("T", &m, &n, &alpha, a, &m, v, &one, &beta, c, &one, 1);
}
void adjoint_times_vector(std::size_t rows, std::size_t length, const Complex* a,
                          const Complex* v, Complex* c) {
    const int m = to_fortran_int(length, "zgemv", "M");
    const int n = to_fortran_int(rows, "zgemv", "N");
    const int one = 1;
    const Complex alpha{1.0, 0.0}, beta{0.0, 0.0};
    zgemv_("C", &m, &n, &alpha, a, &m, v, &one, &beta, c, &one, 1);
}
void subtract_vector_product(std::size_t length, std::size_t rows, const double* a,
                             const double* c, double* v) {
    const int m = to_fortran_int(length, "dgemv", "M");
    const int n = to_fortran_int(rows, "dgemv", "N");
    const int one = 1;
    const double alpha = -1.0, beta = 1.0;
    dgemv_("N", &m, &n, &alpha, a, &m, c, &one, &beta, v, &one, 1);
}
void subtract_vector_product(std::size_t length, std::size_t rows, const Complex* a,
                             const Complex* c, Complex* v) {
    const int m = to_fortran_int(length, "zgemv", "M");
    const int n = to_fortran_int(rows, "zgemv", "N");
    const int one = 1;
    const Complex alpha{-1.0, 0.0}, beta{1.0, 0.0};
    zgemv_("N", &m, &n, &alpha, a, &m, c, &one, &beta, v, &one, 1);
}

/// P = A·B for row-major d x d matrices (read column-major, they are transposed: Bᵀ·Aᵀ).
void product(const Complex* a, const Complex* b, std::size_t d, Complex* p) {
    blas::zgemm(blas::Op::none, blas::Op::none, d, d, d, b, d, a, d, p, d);
}

/// The non-zero entries of a matrix that has few: products with it cost d per entry.
struct SparseEntries {
    std::vector<std::uint32_t> row, column;
    std::vector<Complex> value;
};

/// The entries of a d x d matrix (row-major) where at most an eighth of them are non-zero;
/// none otherwise.
std::optional<SparseEntries> sparse_entries(const Complex* a, std::size_t d) {
    SparseEntries entries;
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) {
            if (a[r * d + c] == Complex{0.0, 0.0}) continue;
            if (entries.value.size() * 8 >= d * d) return std::nullopt;
            entries.row.push_back(static_cast<std::uint32_t>(r));
            entries.column.push_back(static_cast<std::uint32_t>(c));
            entries.value.push_back(a[r * d + c]);
        }
    }
    return entries;
}

/// The commutator of two elements, in coordinates: i[X, G] for Hermitian ones, [X, G] else.
/// G comes with its non-zeros where it has few (generators often are sums of a few words).
template <class T>
class Commutators {
public:
    explicit Commutators(const BlockLayout& layout)
        : layout_(layout), x_(operand_buffer<Complex>(layout.side() * layout.side())),
          g_(operand_buffer<Complex>(layout.side() * layout.side())),
          p_(operand_buffer<Complex>(layout.side() * layout.side())),
          q_(operand_buffer<Complex>(layout.side() * layout.side())) {}

    void operator()(const T* x, const T* g, const std::optional<SparseEntries>& sparse_g,
                    T* out) {
        const std::size_t d = layout_.side();
        layout_.from_coordinates(x, x_.data());
        const bool hermitian = std::is_same_v<T, double>;
        if (sparse_g) {
            // Q = G·X row by row of G's entries (row c of X lies on c's class), and for the
            // complex case P = X·G column by column (column r of X on r's class). Hermitian
            // X and G need no P: X·G = (G·X)ᴴ.
            std::fill(q_.begin(), q_.end(), Complex{0.0, 0.0});
            if (!hermitian) std::fill(p_.begin(), p_.end(), Complex{0.0, 0.0});
            const SparseEntries& e = *sparse_g;
            for (std::size_t k = 0; k < e.value.size(); ++k) {
                const std::size_t r = e.row[k];
                const std::size_t c = e.column[k];
                const Complex g = e.value[k];
                const BlockLayout::Range& block = layout_.block_of(c);  // r's too
                for (std::size_t j = block.begin; j < block.end; ++j) {
                    q_[r * d + j] = cadd(q_[r * d + j], cmul(g, x_[c * d + j]));
                }
                if (!hermitian) {
                    for (std::size_t i = block.begin; i < block.end; ++i) {
                        p_[i * d + c] = cadd(p_[i * d + c], cmul(x_[i * d + r], g));
                    }
                }
            }
        } else {
            layout_.from_coordinates(g, g_.data());
            product(g_.data(), x_.data(), d, q_.data());
            if (!hermitian) product(x_.data(), g_.data(), d, p_.data());
        }
        if constexpr (std::is_same_v<T, double>) {
            // i(XG − GX) = i(Qᴴ − Q), Hermitian; only its blocks are read.
            for (std::size_t r = 0; r < d; ++r) {
                for (std::size_t c = r; c < layout_.block_of(r).end; ++c) {
                    const Complex upper = csub(std::conj(q_[c * d + r]), q_[r * d + c]);
                    p_[r * d + c] = {-upper.imag(), upper.real()};
                    p_[c * d + r] = std::conj(p_[r * d + c]);
                }
            }
        } else {
            for (std::size_t r = 0; r < d; ++r) {
                const BlockLayout::Range& block = layout_.block_of(r);
                for (std::size_t c = block.begin; c < block.end; ++c) {
                    p_[r * d + c] = csub(p_[r * d + c], q_[r * d + c]);
                }
            }
        }
        layout_.to_coordinates(p_.data(), out);
    }

private:
    const BlockLayout& layout_;
    std::vector<Complex> x_, g_, p_, q_;
};

/// A candidate for a new element: rounding it already carries (from forming it), and what
/// the first projection off the span found of the elements' own errors in it.
struct Candidate {
    double formed_error = 0.0;
    double inherited_squared = 0.0;
    double norm = 0.0;
};

/// The orthonormal elements found so far (column-major, `length` entries each), each with
/// an estimate of its own error (how far rounding has moved it, of its unit norm) and the
/// gain of its commutator on such errors; and the breadth-first search that adds to them.
///
/// A candidate's error: what forming it brought (for [X, G] of unit elements, the errors
/// of X and G spread by the other's gain, and 2u√d of rounding), the errors of the elements
/// projected off it weighted by their coefficients, and u√m of its norm for the
/// projections; summed as independent errors are (root of the sum of squares). What is
/// left of it outside the span is new where it exceeds 64 times that; the new element's
/// error is that error over what was left.
///
/// The gain of G is the root-mean-square of ‖[δX, G]‖ over errors δX spread evenly over the
/// coordinates, √(2/m·Σ_b s_b·‖G_b‖²) for blocks of sides s_b (√(2/d)·‖G‖ for one block),
/// not the bound 2‖G‖₂: rounding errors spread so, and through the many levels of a deep
/// algebra (an Ising chain of 8 sites, say) the bound compounds level by level into a line
/// above true elements, while the errors grow only as their mean does.
template <class T>
class Closure {
public:
    Closure(const BlockLayout& layout, const LieClosureOptions& options)
        : layout_(layout), length_(layout.length()), options_(options), basis_(length_, 64) {}

    /// Takes the `count` candidates of `block` (column-major, projected off the first
    /// `known` elements already) in order, appending the numbers of those taken to `taken`.
    void take(T* block, std::size_t count, std::size_t known,
              const std::vector<Candidate>& candidates, std::vector<std::size_t>& taken) {
        std::vector<T> coefficients;
        std::vector<double> inherited(count);
        for (std::size_t c = 0; c < count; ++c) inherited[c] = candidates[c].inherited_squared;
        // Below half its line after a first projection: no new element (see project_block).
        const auto no_new_element = [&](double left, std::size_t c) {
            return left < 0.5 * line(candidates[c], rounding_of(candidates[c], inherited[c]));
        };
        std::vector<char> dropped(count, 0);
        std::vector<double> norms(take_columns);
        // In parts: each part is projected, as one product, off the elements the parts before
        // it took; then its candidates one by one off those it takes itself.
        for (std::size_t part = 0; part < count; part += take_columns) {
            const std::size_t cols = std::min(take_columns, count - part);
            T* first = block + part * length_;
            const std::size_t before = elements_;
            if (before > known) {
                const unsigned threads = threads_for(before - known, cols);
                projection_pass(first, cols, known, before, threads, inherited.data() + part,
                                norms.data(), nullptr, {}, take_columns);
                bool any = false;
                for (std::size_t j = part; j < part + cols; ++j) {
                    dropped[j] = no_new_element(norms[j - part], j);
                    any = any || !dropped[j];
                }
                if (!any) continue;
                projection_pass(first, cols, known, before, threads, nullptr, nullptr, nullptr, {},
                                take_columns);
            }
            for (std::size_t c = part; c < part + cols; ++c) {
                if (dropped[c]) continue;
                T* v = block + c * length_;
                const Candidate& candidate = candidates[c];
                inherited[c] += project(v, before, elements_, coefficients, true);
                if (elements_ > before && no_new_element(norm_of(v, length_), c)) continue;
                project(v, before, elements_, coefficients, false);
                const double left = norm_of(v, length_);
                const double rounding = rounding_of(candidate, inherited[c]);
                if (!(left > line(candidate, rounding))) continue;
                scale(v, 1.0 / left);
                // Two passes suffice unless nearly all of the candidate lay in the span.
                if (left < 1e-3 * candidate.norm) {
                    project(v, 0, elements_, coefficients, false);
                    scale(v, 1.0 / norm_of(v, length_));
                }
                append(v, rounding / left);
                taken.push_back(elements_ - 1);
            }
        }
    }



    /// Candidates in columns, with their data.
    struct Columns {
        T* data;
        std::vector<Candidate>* candidates;
    };

    /// Projects the `count` candidates of `block` off the first `known` elements, twice, and
    /// adds to each candidate the errors the first projection brings into it. A candidate
    /// whose rest is below half its line, as formed or after the first projection, is no new
    /// element (projecting it further only shortens it): it is dropped. Those left are
    /// gathered, in order, into `block` or `spare` (room for as many); returns which, and
    /// how many.
    std::pair<Columns, std::size_t> project_block(Columns block, std::size_t count,
                                                  std::size_t known, Columns spare) {
        if (known == 0 || count == 0) return {block, count};
        const unsigned threads = threads_for(known, count);
        std::vector<double> norms(count), inherited;
        for (std::size_t j = 0; j < count; ++j) norms[j] = (*block.candidates)[j].norm;
        std::vector<std::size_t> kept;
        for (int pass = 0; pass < 2; ++pass) {
            kept.clear();
            for (std::size_t j = 0; j < count; ++j) {
                if (!(norms[j] < half_line((*block.candidates)[j]))) kept.push_back(j);
            }
            const bool moved = kept.size() < count;
            count = kept.size();
            if (moved) {
                for (std::size_t j = 0; j < count; ++j) {
                    (*spare.candidates)[j] = (*block.candidates)[kept[j]];
                }
                std::swap(block, spare);
            }
            const bool first = pass == 0;
            if (first) inherited.assign(count, 0.0);
            projection_pass(block.data, count, 0, known, threads,
                            first ? inherited.data() : nullptr, first ? norms.data() : nullptr,
                            moved ? spare.data : nullptr, kept);
            if (!first) break;
            for (std::size_t j = 0; j < count; ++j) {
                (*block.candidates)[j].inherited_squared += inherited[j];
            }
        }
        return {block, count};
    }

    /// v −= Σ_k c[k]·element k.
    void add_combination(const T* c, T* v) const {
        subtract_product(length_, 1, elements_, length_, basis_.data(), c, v);
    }

    const BlockLayout& layout() const { return layout_; }
    std::size_t elements() const { return elements_; }
    std::size_t length() const { return length_; }
    const T* element(std::size_t k) const { return basis_.data() + k * length_; }
    double error(std::size_t k) const { return errors_[k]; }
    double gain(std::size_t k) const { return gains_[k]; }

private:
    /// v −= Q·(Qᴴ·v) for the `count` columns of `block` over elements [from, to). With
    /// `inherited`, column j gains there the errors its coefficients bring (Σ |c_k|²·error_k²);
    /// `norms` gets what is left of each.
    void projection_pass(T* block, std::size_t count, std::size_t from, std::size_t to,
                         unsigned threads, double* inherited, double* norms,
                         const T* source = nullptr,
                         const std::vector<std::size_t>& gathered = {},
                         std::size_t group_columns = gather_columns) {
        const std::size_t known = to - from;
        if (count == 0) return;
        const auto gather = [&](std::size_t begin, std::size_t end) {
            if (!source) return;
            for (std::size_t j = begin; j < end; ++j) {
                std::copy_n(source + gathered[j] * length_, length_, block + j * length_);
            }
        };
        if (known == 0) {
            gather(0, count);
            return;
        }
        const T* q = basis_.data() + from * length_;
        coefficients_.resize(checked_mul(known, count));
        T* c = coefficients_.data();
        // Σ_k |c_k|²·error_k² of column j.
        const auto weigh = [&](std::size_t j) {
            double sum = 0.0;
            for (std::size_t k = 0; k < known; ++k) {
                sum += magnitude_squared(c[j * known + k]) * errors_[from + k] * errors_[from + k];
            }
            inherited[j] += sum;
        };
        const std::size_t groups = (count + group_columns - 1) / group_columns;
        if (known * length_ * sizeof(T) <= whole_elements_bytes) {
            // Elements that fit in a few MiB: each task takes a few candidates through the
            // whole pass, in one section.
            detail::for_each_row(0, groups, threads, options_.check_cancelled,
                                 [&]() -> detail::RowWork {
                return [&](std::size_t group) {
                    const std::size_t j = group * group_columns;
                    const std::size_t cols = std::min(group_columns, count - j);
                    T* v = block + j * length_;
                    gather(j, j + cols);
                    adjoint_times(known, cols, length_, length_, q, v, c + j * known);
                    subtract_product(length_, cols, known, length_, q, c + j * known, v);
                    for (std::size_t i = j; i < j + cols; ++i) {
                        if (inherited) weigh(i);
                        if (norms) norms[i] = norm_of(block + i * length_, length_);
                    }
                };
            });
            return;
        }
        // Larger ones: the coefficients by tiles (each packs its share of the elements and of
        // the candidates), then the subtraction by slices of coordinates (each packs its rows
        // of the elements once), with a gathering first where asked.
        if (source) {
            detail::for_each_row(0, groups, threads, options_.check_cancelled,
                                 [&]() -> detail::RowWork {
                return [&](std::size_t group) {
                    gather(group * group_columns, std::min(count, (group + 1) * group_columns));
                };
            });
        }
        const std::size_t element_tiles = (known + tile_elements - 1) / tile_elements;
        const std::size_t candidate_tiles = (count + tile_candidates - 1) / tile_candidates;
        detail::for_each_row(0, element_tiles * candidate_tiles, threads,
                             options_.check_cancelled, [&]() -> detail::RowWork {
            return [&](std::size_t tile) {
                const std::size_t e = tile % element_tiles * tile_elements;
                const std::size_t j = tile / element_tiles * tile_candidates;
                adjoint_times(std::min(tile_elements, known - e),
                              std::min(tile_candidates, count - j), length_, length_,
                              q + e * length_, block + j * length_, c + j * known + e, known);
            };
        });
        if (inherited) {
            for (std::size_t j = 0; j < count; ++j) weigh(j);
        }
        const std::size_t slice = std::max(least_slice, (length_ + most_slices - 1) / most_slices);
        const std::size_t slices = (length_ + slice - 1) / slice;
        if (norms) partial_norms_.assign(checked_mul(slices, count), 0.0);
        detail::for_each_row(0, slices, threads, options_.check_cancelled,
                             [&]() -> detail::RowWork {
            return [&](std::size_t s) {
                const std::size_t first = s * slice;
                const std::size_t rows = std::min(slice, length_ - first);
                subtract_product(rows, count, known, length_, q + first, c, block + first,
                                 known);
                if (!norms) return;
                for (std::size_t j = 0; j < count; ++j) {
                    partial_norms_[s * count + j] =
                        magnitude_squared_sum(block + j * length_ + first, rows);
                }
            };
        });
        if (!norms) return;
        for (std::size_t j = 0; j < count; ++j) {
            double sum = 0.0;
            for (std::size_t s = 0; s < slices; ++s) sum += partial_norms_[s * count + j];
            norms[j] = std::sqrt(sum);
        }
    }

    /// Threads for a product of `elements` elements with `count` columns: one where it is
    /// too small to share.
    unsigned threads_for(std::size_t elements, std::size_t count) const {
        return elements * length_ * count < (std::size_t{1} << 18) ? 1u : options_.threads;
    }

    /// The rounding a candidate carries: what forming it brought, the errors of the elements
    /// projected off it, and u√m of its norm for the projections.
    double rounding_of(const Candidate& candidate, double inherited_squared) const {
        return std::sqrt(candidate.formed_error * candidate.formed_error + inherited_squared +
                         magnitude_squared(unit_roundoff *
                                           std::sqrt(static_cast<double>(length_)) *
                                           candidate.norm));
    }
    /// What must be left of a candidate outside the span for it to be new. Generators come
    /// at unit norm, commutators from unit elements.
    double line(const Candidate& candidate, double error) const {
        return options_.rtol ? *options_.rtol * std::max(candidate.norm, 1.0)
                             : level_margin * error;
    }

    /// Half the line of a candidate, with the errors it has inherited so far.
    double half_line(const Candidate& candidate) const {
        return 0.5 * line(candidate, rounding_of(candidate, candidate.inherited_squared));
    }

    /// v −= Q·(Qᴴ·v) over elements [from, to); returns Σ |coefficient|²·error² where asked.
    double project(T* v, std::size_t from, std::size_t to, std::vector<T>& coefficients,
                   bool weigh_errors) {
        if (from >= to) return 0.0;
        if (coefficients.size() < to - from) coefficients.resize(to - from);
        adjoint_times_vector(to - from, length_, element(from), v, coefficients.data());
        double sum = 0.0;
        if (weigh_errors) {
            for (std::size_t k = from; k < to; ++k) {
                sum += magnitude_squared(coefficients[k - from]) * errors_[k] * errors_[k];
            }
        }
        subtract_vector_product(length_, to - from, element(from), coefficients.data(), v);
        return sum;
    }
    void scale(T* v, double factor) {
        for (std::size_t e = 0; e < length_; ++e) v[e] = v[e] * factor;
    }
    void append(const T* v, double error) {
        if (options_.max_dim && elements_ >= *options_.max_dim) {
            throw InvalidInput("the Lie closure exceeds max_dim = " +
                               std::to_string(*options_.max_dim) + ": it has at least " +
                               std::to_string(elements_ + 1) + " elements");
        }
        if (elements_ + 1 > basis_.capacity()) {
            // Room grows fourfold while small (fewer copies), twofold beyond (room is
            // checked against the machine's memory).
            const bool small = elements_ * length_ * sizeof(T) < (std::size_t{64} << 20);
            basis_.reserve((small ? 4 : 2) * elements_, elements_);
        }
        std::copy_n(v, length_, basis_.column(elements_));
        errors_.push_back(error);
        double weighted = 0.0;
        for (const BlockLayout::Range& block : layout_.blocks()) {
            const std::size_t side = block.end - block.begin;
            weighted += static_cast<double>(side) * magnitude_squared_sum(v, side * side);
            v += side * side;
        }
        gains_.push_back(std::sqrt(2.0 * weighted / static_cast<double>(length_)));
        ++elements_;
    }

    const BlockLayout& layout_;
    std::size_t length_;
    const LieClosureOptions& options_;
    ColumnStore<T> basis_;
    // Working room of the projections.
    std::vector<T> coefficients_;
    std::vector<double> partial_norms_;
    std::vector<double> errors_;
    std::vector<double> gains_;
    std::size_t elements_ = 0;
};

/// The given matrices scaled to unit norm, Hermitian ones as they are, anti-Hermitian ones
/// as −i times them, taken in order where they add to the span.
template <class T>
void take_given(Closure<T>& closure, const StackedBasis& given, AlgebraKind kind,
                std::vector<std::size_t>& taken) {
    const std::size_t d = given.d;
    const std::size_t m = d * d;
    const std::size_t length = closure.length();
    std::vector<T> block = operand_buffer<T>(checked_mul(std::max<std::size_t>(given.n, 1),
                                                         length));
    std::vector<Complex> ordered(m);
    std::vector<Candidate> candidates(given.n);
    for (std::size_t k = 0; k < given.n; ++k) {
        closure.layout().to_block_order(given.entries.data() + k * m, ordered.data());
        // Scaled first: entries near the ends of the range would overflow (or vanish) in
        // the norm and the coordinates.
        const double scale = largest_part(ordered.data(), m);
        if (scale > 0.0) {
            for (Complex& e : ordered) e = divided(e, scale);
        }
        if (kind == AlgebraKind::anti_hermitian) {
            for (Complex& e : ordered) e = {e.imag(), -e.real()};
        }
        T* v = block.data() + k * length;
        closure.layout().to_coordinates(ordered.data(), v);
        const double norm = norm_of(v, length);
        if (norm > 0.0) {
            for (std::size_t e = 0; e < length; ++e) v[e] = v[e] * (1.0 / norm);
            candidates[k].norm = 1.0;
        }
    }
    closure.take(block.data(), given.n, 0, candidates, taken);
}

/// The matrix of coordinates v into m (zero) in the caller's order, of the kind given.
template <class T>
void to_matrix(const BlockLayout& layout, const T* v, AlgebraKind kind, Complex* m) {
    // Anti-Hermitian elements were kept as −i times them.
    layout.place(v, kind == AlgebraKind::anti_hermitian ? Complex{0.0, 1.0} : Complex{1.0, 0.0},
                 m);
}

/// The elements of `closure` with coordinates `coefficients` (elements x columns,
/// column-major) as matrices of the kind given.
template <class T>
ResultBuffer<Complex> combinations(const Closure<T>& closure, const std::vector<T>& coefficients,
                                   std::size_t columns, AlgebraKind kind) {
    const std::size_t m = closure.layout().side() * closure.layout().side();
    const std::size_t r = closure.elements();
    ResultBuffer<Complex> out = ResultBuffer<Complex>::zeroed(checked_mul(columns, m));
    std::vector<T> v(closure.length()), negated(r);
    for (std::size_t k = 0; k < columns; ++k) {
        std::fill(v.begin(), v.end(), T{});
        for (std::size_t i = 0; i < r; ++i) negated[i] = coefficients[k * r + i] * -1.0;
        closure.add_combination(negated.data(), v.data());
        to_matrix(closure.layout(), v.data(), kind, out.data() + k * m);
    }
    return out;
}

template <class T>
LieClosure close(const StackedBasis& generators, AlgebraKind kind,
                 const LieClosureOptions& options) {
    const std::size_t d = generators.d;
    const std::size_t m = d * d;
    const BlockLayout layout(generators);
    Closure<T> closure(layout, options);
    const std::size_t length = closure.length();

    std::vector<std::size_t> generator_elements;
    take_given(closure, generators, kind, generator_elements);
    std::vector<std::optional<SparseEntries>> sparse(generator_elements.size());
    std::vector<Complex> matrix(m);
    for (std::size_t k = 0; k < generator_elements.size(); ++k) {
        layout.from_coordinates(closure.element(generator_elements[k]), matrix.data());
        sparse[k] = sparse_entries(matrix.data(), d);
    }

    // Level by level: each element found last with each generator element, in that order.
    std::vector<std::size_t> frontier = generator_elements;
    ColumnStore<T> candidates(length, block_candidates);
    std::vector<Candidate> formed(block_candidates);
    ColumnStore<T> spare(length, block_candidates);
    std::vector<Candidate> spare_formed(block_candidates);
    const double rounding = 2.0 * unit_roundoff * std::sqrt(static_cast<double>(d));
    while (!frontier.empty()) {
        std::vector<std::size_t> next;
        const std::size_t pairs = checked_mul(frontier.size(), generator_elements.size());
        for (std::size_t first = 0; first < pairs; first += block_candidates) {
            if (options.check_cancelled) options.check_cancelled();
            const std::size_t count = std::min(block_candidates, pairs - first);
            const std::size_t known = closure.elements();
            const unsigned threads = count * m * d < (std::size_t{1} << 20) ? 1u : options.threads;
            detail::for_each_row(0, count, threads, options.check_cancelled,
                                 [&]() -> detail::RowWork {
                auto commutator = std::make_shared<Commutators<T>>(layout);
                return [&, commutator](std::size_t c) {
                    const std::size_t pair = first + c;
                    const std::size_t x = frontier[pair / generator_elements.size()];
                    const std::size_t which = pair % generator_elements.size();
                    const std::size_t g = generator_elements[which];
                    T* v = candidates.data() + c * length;
                    (*commutator)(closure.element(x), closure.element(g), sparse[which], v);
                    formed[c].formed_error = std::hypot(closure.error(x) * closure.gain(g),
                                                        closure.error(g) * closure.gain(x)) +
                                             rounding;
                    formed[c].inherited_squared = 0.0;
                    formed[c].norm = norm_of(v, length);
                };
            });
            const auto [left, kept] = closure.project_block({candidates.data(), &formed}, count,
                                                            known, {spare.data(), &spare_formed});
            closure.take(left.data, kept, known, *left.candidates, next);
        }
        frontier = std::move(next);
    }

    LieClosure result;
    result.kind = kind;
    result.d = d;
    result.dim = closure.elements();
    result.basis = ResultBuffer<Complex>::zeroed(checked_mul(result.dim, m));
    const unsigned threads = result.dim * m < (std::size_t{1} << 16) ? 1u : options.threads;
    detail::for_each_row(0, result.dim, threads, options.check_cancelled,
                         [&]() -> detail::RowWork {
        return [&](std::size_t k) {
            to_matrix(layout, closure.element(k), kind, result.basis.data() + k * m);
        };
    });
    return result;
}


/// Vᴴ of the SVD of a (rows x cols, column-major, destroyed) and its singular values.
void singular_vectors(double* a, std::size_t rows, std::size_t cols, std::vector<double>& s,
                      std::vector<double>& vt) {
    const int m = to_fortran_int(std::max<std::size_t>(rows, 1), "dgesvd", "M");
    const int n = to_fortran_int(cols, "dgesvd", "N");
    const int ld = m;
    int info = 0;
    double query = 0.0;
    int ask = -1;
    double none = 0.0;
    const int one = 1;
    dgesvd_("N", "A", &m, &n, a, &ld, s.data(), &none, &one, vt.data(), &n, &query, &ask, &info,
            1, 1);
    std::vector<double> work = operand_buffer<double>(static_cast<std::size_t>(query) + 1);
    const int lwork = static_cast<int>(work.size());
    dgesvd_("N", "A", &m, &n, a, &ld, s.data(), &none, &one, vt.data(), &n, work.data(), &lwork,
            &info, 1, 1);
    if (info != 0) throw Error("LAPACK dgesvd: INFO = " + std::to_string(info));
}
void singular_vectors(Complex* a, std::size_t rows, std::size_t cols, std::vector<double>& s,
                      std::vector<Complex>& vt) {
    const int m = to_fortran_int(std::max<std::size_t>(rows, 1), "zgesvd", "M");
    const int n = to_fortran_int(cols, "zgesvd", "N");
    const int ld = m;
    int info = 0;
    Complex query{};
    int ask = -1;
    Complex none{};
    const int one = 1;
    std::vector<double> rwork = operand_buffer<double>(5 * cols + 1);
    zgesvd_("N", "A", &m, &n, a, &ld, s.data(), &none, &one, vt.data(), &n, &query, &ask,
            rwork.data(), &info, 1, 1);
    std::vector<Complex> work = operand_buffer<Complex>(static_cast<std::size_t>(query.real()) + 1);
    const int lwork = static_cast<int>(work.size());
    zgesvd_("N", "A", &m, &n, a, &ld, s.data(), &none, &one, vt.data(), &n, work.data(), &lwork,
            rwork.data(), &info, 1, 1);
    if (info != 0) throw Error("LAPACK zgesvd: INFO = " + std::to_string(info));
}

/// An orthonormal basis (cols x k, column-major) of the vectors that `a` (rows x cols,
/// column-major, destroyed) maps to within `line` of zero.
template <class T>
std::vector<T> null_space(std::vector<T>& a, std::size_t rows, std::size_t cols, double line) {
    std::vector<double> s(std::max<std::size_t>(std::min(rows, cols), 1), 0.0);
    std::vector<T> vt = operand_buffer<T>(checked_mul(cols, cols));
    singular_vectors(a.data(), rows, cols, s, vt);
    std::size_t rank = 0;
    for (std::size_t k = 0; k < std::min(rows, cols); ++k) rank += s[k] > line ? 1 : 0;
    std::vector<T> basis(checked_mul(cols, cols - rank));
    for (std::size_t k = rank; k < cols; ++k) {
        for (std::size_t i = 0; i < cols; ++i) {
            // Row k of Vᴴ, conjugated: column k of V.
            if constexpr (std::is_same_v<T, double>) {
                basis[(k - rank) * cols + i] = vt[i * cols + k];
            } else {
                basis[(k - rank) * cols + i] = std::conj(vt[i * cols + k]);
            }
        }
    }
    return basis;
}

/// The centre: the coordinates (in the orthonormal elements) that commute with element 0,
/// then, of those, with element 1, and so on; each step keeps a null space.
template <class T>
LieClosure centre_of(const StackedBasis& basis, AlgebraKind kind,
                     const LieClosureOptions& options) {
    const std::size_t d = basis.d;
    const BlockLayout layout(basis);
    Closure<T> closure(layout, options);
    std::vector<std::size_t> taken;
    take_given(closure, basis, kind, taken);
    const std::size_t r = closure.elements();
    const std::size_t length = closure.length();
    // Columns: the coordinates of a basis of what commutes with the elements so far.
    std::vector<T> kept(checked_mul(r, r), T{});
    for (std::size_t k = 0; k < r; ++k) kept[k * r + k] = T{1.0};
    std::size_t columns = r;
    // The commutator of two unit elements in the span, as rounded: a few units of 2√d.
    const double line = level_margin * unit_roundoff *
                        (2.0 * std::sqrt(static_cast<double>(d)) +
                         std::sqrt(static_cast<double>(length)));
    Commutators<T> commutator(layout);
    std::vector<T> x(length), negated(r);
    std::vector<Complex> matrix(d * d);
    for (std::size_t j = 0; j < r && columns > 0; ++j) {
        if (options.check_cancelled) options.check_cancelled();
        layout.from_coordinates(closure.element(j), matrix.data());
        const std::optional<SparseEntries> sparse_j = sparse_entries(matrix.data(), d);
        std::vector<T> images = operand_buffer<T>(checked_mul(length, columns));
        for (std::size_t k = 0; k < columns; ++k) {
            std::fill(x.begin(), x.end(), T{});
            for (std::size_t i = 0; i < r; ++i) negated[i] = kept[k * r + i] * -1.0;
            closure.add_combination(negated.data(), x.data());
            commutator(x.data(), closure.element(j), sparse_j, images.data() + k * length);
        }
        const std::vector<T> null = null_space(images, length, columns, line);
        const std::size_t left = null.size() / columns;
        std::vector<T> next(checked_mul(r, std::max<std::size_t>(left, 1)), T{});
        for (std::size_t c = 0; c < left; ++c) {
            for (std::size_t k = 0; k < columns; ++k) {
                const T weight = null[c * columns + k];
                for (std::size_t i = 0; i < r; ++i) {
                    next[c * r + i] = next[c * r + i] + kept[k * r + i] * weight;
                }
            }
        }
        kept = std::move(next);
        columns = left;
    }
    LieClosure result;
    result.kind = kind;
    result.d = d;
    result.dim = columns;
    result.basis = combinations(closure, kept, columns, kind);
    return result;
}

}  // namespace

AlgebraKind algebra_kind(const StackedBasis& matrices) {
    const std::size_t d = matrices.d;
    const std::size_t m = d * d;
    bool hermitian = true;
    bool anti_hermitian = true;
    for (std::size_t k = 0; k < matrices.n; ++k) {
        const Complex* a = matrices.entries.data() + k * m;
        // On the matrix scaled to parts of at most 1, as take_given takes it.
        const double scale = largest_part(a, m);
        if (scale == 0.0) continue;
        double norm = 0.0, off_hermitian = 0.0, off_anti = 0.0;
        for (std::size_t r = 0; r < d; ++r) {
            for (std::size_t c = 0; c < d; ++c) {
                const Complex z = divided(a[r * d + c], scale);
                const Complex w = std::conj(divided(a[c * d + r], scale));
                norm += std::norm(z);
                off_hermitian += std::norm(csub(z, w));
                off_anti += std::norm(cadd(z, w));
            }
        }
        // To rounding: a few units in the last place of the matrix's size.
        const double line = level_margin * unit_roundoff * std::sqrt(norm);
        hermitian = hermitian && std::sqrt(off_hermitian) <= line;
        anti_hermitian = anti_hermitian && std::sqrt(off_anti) <= line;
    }
    return hermitian ? AlgebraKind::hermitian
           : anti_hermitian ? AlgebraKind::anti_hermitian
                            : AlgebraKind::complex;
}

LieClosure center(const StackedBasis& basis, const LieClosureOptions& options) {
    if (basis.n == 0 || basis.d == 0) {
        throw InvalidInput("basis must hold at least one matrix of side at least 1");
    }
    LieClosureOptions resolved = options;
    resolved.max_dim.reset();
    resolved.rtol.reset();
    if (resolved.threads == 0) resolved.threads = detail::available_threads();
    const AlgebraKind kind = algebra_kind(basis);
    return kind == AlgebraKind::complex ? centre_of<Complex>(basis, kind, resolved)
                                        : centre_of<double>(basis, kind, resolved);
}

LieClosure lie_closure(const StackedBasis& generators, const LieClosureOptions& options) {
    if (generators.n == 0 || generators.d == 0) {
        throw InvalidInput("generators must hold at least one matrix of side at least 1");
    }
    if (options.rtol && !(*options.rtol > 0.0 && *options.rtol < 1.0)) {
        throw InvalidInput("rtol must lie between 0 and 1");
    }
    LieClosureOptions resolved = options;
    if (resolved.threads == 0) resolved.threads = detail::available_threads();
    const AlgebraKind kind = algebra_kind(generators);
    return kind == AlgebraKind::complex ? close<Complex>(generators, kind, resolved)
                                        : close<double>(generators, kind, resolved);
}

}  // namespace zolva::tensors
