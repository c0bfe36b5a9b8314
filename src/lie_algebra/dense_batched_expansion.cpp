// Pair expansions by blocks: the minimum-norm solution is linear in the target, so the
// pseudo-inverse of the expansion matrix is formed once (one zgelsd, the identity as
// right-hand sides, hence the same rank decision as every per-pair solve) and applied to
// all products of one generator at once with zgemm. A caller that has established full
// rank may hand in M⁺ formed more cheaply (ExpansionOptions::pseudo_inverse).
#include <algorithm>
#include <memory>
#include <thread>
#include <span>

#include "lie_algebra/allocation.hpp"
#include "lie_algebra/blas.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/lapack.hpp"
#include "lie_algebra/operand_buffer.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/pseudo_inverse.hpp"
#include "lie_algebra/row_parallel.hpp"

namespace zolva::detail {

bool expand_dense_batched(const MatrixBasis& basis, PairProduct product,
                          const ExpansionOptions& options, const PairVisitor& visit) {
    if (!is_uniform_square_finite(basis)) {
        throw Error("the dense batched expansion needs square, finite basis matrices of one size");
    }
    const bool symmetric = product != PairProduct::commutator;
    const bool remove_identity = product == PairProduct::anticommutator;
    const std::size_t n = basis.size();
    const std::size_t products = std::min(options.product_count, n);
    const std::size_t d = basis.front().rows();
    const std::size_t m = d * d;
    const Complex identity_entry = identity_part_entry(d);
    const std::shared_ptr<const PseudoInverse> formed =
        options.pseudo_inverse ? options.pseudo_inverse
                               : std::make_shared<const PseudoInverse>(pseudo_inverse(basis));
    const PseudoInverse& inverse = *formed;
    const PairErrorBound bound(
        basis, {.d = d, .n = n, .sigma_min = inverse.sigma_min, .sigma_max = inverse.sigma_max});
    if (options.method == ExpansionMethod::automatic &&
        !(bound.largest(remove_identity) <= dense_error_limit)) {
        return false;
    }

    // All generators stacked (n·d x d, row-major: M column-major with leading dimension m),
    // and the product generators again with each one transposed.
    std::vector<Complex> stacked = operand_buffer<Complex>(checked_mul(n, m));
    std::vector<Complex> stacked_transposed = operand_buffer<Complex>(checked_mul(products, m));
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t r = 0; r < d; ++r) {
            for (std::size_t c = 0; c < d; ++c) {
                stacked[k * m + r * d + c] = basis[k](r, c);
                if (k < products) stacked_transposed[k * m + c * d + r] = basis[k](r, c);
            }
        }
    }

    // Pairs go by blocks of `width` columns: the product of pair jj of a block is row jj of
    // `targets` (row-major) and its coefficients column jj of `solutions`. The width depends
    // on the sizes only, so a pair is computed the same way whichever rows are asked for
    // and whichever thread runs them.
    const std::size_t width =
        std::clamp<std::size_t>(options.dense_buffer_entries / std::max(n, m), 1,
                                std::max<std::size_t>(products, 1));
    const std::thread::id caller = std::this_thread::get_id();
    // Residuals t − M·x cost m·n a pair; where the column space of M leaves a complement
    // of fewer dimensions (a full basis of su(d) leaves one), its projection costs less.
    const bool by_complement =
        options.residuals && inverse.rank == n && residuals_by_complement(m, n);
    // The complement handed in with M⁺, or else formed here.
    const std::vector<Complex> formed_complement =
        by_complement && inverse.complement.empty()
            ? lapack::orthogonal_complement(stacked.data(), m, n)
            : std::vector<Complex>{};
    const Complex* complement =
        inverse.complement.empty() ? formed_complement.data() : inverse.complement.data();
    const std::size_t complement_size = by_complement ? m - n : 0;

    const std::size_t row_start = options.row_start;
    const std::size_t row_stop = std::min(options.row_stop, products);

    auto make_work = [&]() -> RowWork {
        struct Buffers {
            std::vector<Complex> backward, forward_transposed, targets, solutions, residuals;
            std::vector<Coefficient> coefficients;
            ReferencePair reference;
        };
        auto buffers = std::make_shared<Buffers>(Buffers{
            operand_buffer<Complex>(checked_mul(width, m)),
            operand_buffer<Complex>(checked_mul(width, m)),
            operand_buffer<Complex>(checked_mul(width, m)),
            operand_buffer<Complex>(checked_mul(n, width)),
            operand_buffer<Complex>(options.residuals ? checked_mul(width, m) : 0),
            std::vector<Coefficient>(n),
            ReferencePair(basis, product)});
        const bool on_caller = std::this_thread::get_id() == caller;
        return [&, buffers, on_caller](std::size_t i) {
            Buffers& b = *buffers;
            // Products of row r with column j0 + jj (jj < count) by blocks: B_r·B_j into the
            // blocks of `forward_transposed` (transposed), B_j·B_r into those of `backward`.
            // Read column-major, a row-major matrix is its transpose: these compute
            // (stacked_transposed·B_rᵀ)ᵀ and (stacked·B_r)ᵀ, i.e. the row-major products.
            const auto form_products = [&](std::size_t r, std::size_t j0, std::size_t count,
                                           std::size_t at) {
                const Complex* b_r = stacked.data() + r * m;
                blas::zgemm(blas::Op::none, blas::Op::none, d, count * d, d, b_r, d,
                            stacked.data() + j0 * m, d, b.backward.data() + at * m, d);
                blas::zgemm(blas::Op::transpose, blas::Op::none, d, count * d, d, b_r, d,
                            stacked_transposed.data() + j0 * m, d,
                            b.forward_transposed.data() + at * m, d);
            };
            // Expands the `count` products formed, pair jj being (row_of(jj), column_of(jj)).
            const auto expand_block = [&](std::size_t count, auto row_of, auto column_of) {
                for (std::size_t jj = 0; jj < count; ++jj) {
                    const Complex* q = b.backward.data() + jj * m;
                    const Complex* p = b.forward_transposed.data() + jj * m;
                    Complex* t = b.targets.data() + jj * m;
                    for (std::size_t r = 0; r < d; ++r) {
                        for (std::size_t c = 0; c < d; ++c) {
                            t[r * d + c] = symmetric ? cadd(p[c * d + r], q[r * d + c])
                                                     : csub(p[c * d + r], q[r * d + c]);
                        }
                    }
                    if (remove_identity && row_of(jj) == column_of(jj)) {
                        for (std::size_t r = 0; r < d; ++r) {
                            t[r * d + r] = csub(t[r * d + r], identity_entry);
                        }
                    }
                }
                // Column jj of the solutions is M⁺ applied to target jj.
                blas::zgemm(blas::Op::none, blas::Op::none, n, count, m, inverse.values.data(),
                            inverse.ld, b.targets.data(), m, b.solutions.data(), n);
                if (by_complement) {
                    // Column jj: the complement's coordinates of target jj, whose norm is
                    // the least-squares residual's.
                    blas::zgemm(blas::Op::adjoint, blas::Op::none, complement_size, count, m,
                                complement, m, b.targets.data(), m, b.residuals.data(),
                                complement_size);
                } else if (options.residuals) {
                    // t − M·x, M being the stacked generators read column-major.
                    std::copy_n(b.targets.data(), count * m, b.residuals.data());
                    blas::zgemm(blas::Op::none, blas::Op::none, m, count, n, stacked.data(), m,
                                b.solutions.data(), n, b.residuals.data(), m, {-1.0, 0.0},
                                {1.0, 0.0});
                }
                for (std::size_t jj = 0; jj < count; ++jj) {
                    const std::size_t r = row_of(jj);
                    const std::size_t j = column_of(jj);
                    if (!symmetric && j == r) continue;
                    for (std::size_t k = 0; k < n; ++k) {
                        b.coefficients[k] = {k, b.solutions[jj * n + k]};
                    }
                    const double target_norm = frobenius_norm(b.targets.data() + jj * m, m);
                    PairExpansion pair{r, j, b.coefficients, bound(r, j, target_norm),
                                       target_norm};
                    if (by_complement) {
                        pair.residual_norm = frobenius_norm(
                            b.residuals.data() + jj * complement_size, complement_size);
                    } else if (options.residuals) {
                        pair.residual_norm = frobenius_norm(b.residuals.data() + jj * m, m);
                    }
                    visit_or_recompute(visit, b.reference, pair);
                }
            };
            const auto check_cancelled = [&] {
                if (on_caller && options.check_cancelled) options.check_cancelled();
            };

            bool first_block = true;
            if (options.mirror_pairs) {
                // Pairs (j, i) of the rows j below this call's: B_j is the fixed factor of
                // each product, formed one at a time as row j forms it in its own blocks.
                for (std::size_t j0 = 0; j0 < row_start; j0 += width) {
                    if (!first_block) check_cancelled();
                    first_block = false;
                    const std::size_t count = std::min(width, row_start - j0);
                    for (std::size_t jj = 0; jj < count; ++jj) form_products(j0 + jj, i, 1, jj);
                    expand_block(count, [&](std::size_t jj) { return j0 + jj; },
                                 [&](std::size_t) { return i; });
                }
            }
            // Row i's own pairs: with mirror_pairs, (i, j) for j >= i only.
            const std::size_t first = options.mirror_pairs ? (symmetric ? i : i + 1) : 0;
            for (std::size_t j0 = first; j0 < products; j0 += width) {
                if (!first_block) check_cancelled();
                first_block = false;
                const std::size_t count = std::min(width, products - j0);
                form_products(i, j0, count, 0);
                expand_block(count, [&](std::size_t) { return i; },
                             [&](std::size_t jj) { return j0 + jj; });
            }
        };
    };
    for_each_row(row_start, row_stop, options.threads, options.check_cancelled, make_work);
    return true;
}

}  // namespace zolva::detail
