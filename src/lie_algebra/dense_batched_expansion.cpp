// Pair expansions by blocks: the minimum-norm solution is linear in the target, so the
// pseudo-inverse of the expansion matrix is formed once (one zgelsd, the identity as
// right-hand sides, hence the same rank decision as every per-pair solve) and applied to
// all products of one generator at once with zgemm. A caller that has established full
// rank may hand in M⁺ formed more cheaply (ExpansionOptions::pseudo_inverse).
#include <algorithm>
#include <memory>
#include <thread>
#include <span>

#include "base/allocation.hpp"
#include "lie_algebra/expansion.hpp"
#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "lie_algebra/pseudo_inverse.hpp"
#include "linalg/blas.hpp"
#include "linalg/lapack.hpp"
#include "linalg/operand_buffer.hpp"
#include "parallel/row_parallel.hpp"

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
    // `targets` (row-major) and its coefficients column jj of `solutions`. A row's blocks
    // depend on the sizes and the row only, so a pair is computed the same way whichever
    // rows are asked for and whichever thread runs them.
    // zgemm may round a column differently with the width of its call, so a row block forms
    // a pair of a row below it in the very block that row forms it in; narrow blocks bound
    // what it forms beyond the pairs it needs.
    constexpr std::size_t mirrored_width = 64;
    const std::size_t widest = options.mirror_pairs ? std::min(products, mirrored_width) : products;
    const std::size_t width = std::clamp<std::size_t>(
        options.dense_buffer_entries / std::max(n, m), 1, std::max<std::size_t>(widest, 1));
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

    auto make_work = [&](std::size_t from_column, std::size_t to_column) -> RowWork {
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
        return [&, buffers, on_caller, from_column, to_column](std::size_t row_index) {
            Buffers& b = *buffers;
            // Products of row r with column j0 + jj (jj < count) by blocks: B_r·B_j into the
            // blocks of `forward_transposed` (transposed), B_j·B_r into those of `backward`.
            // Read column-major, a row-major matrix is its transpose: these compute
            // (stacked_transposed·B_rᵀ)ᵀ and (stacked·B_r)ᵀ, i.e. the row-major products.
            const auto form_products = [&](std::size_t r, std::size_t j0, std::size_t count) {
                const Complex* b_r = stacked.data() + r * m;
                blas::zgemm(blas::Op::none, blas::Op::none, d, count * d, d, b_r, d,
                            stacked.data() + j0 * m, d, b.backward.data(), d);
                blas::zgemm(blas::Op::transpose, blas::Op::none, d, count * d, d, b_r, d,
                            stacked_transposed.data() + j0 * m, d,
                            b.forward_transposed.data(), d);
            };
            // Expands the `count` products formed for row r, pair jj being (r, j0 + jj), and
            // visits those whose column lies in [from, to).
            const auto expand_block = [&](std::size_t r, std::size_t j0, std::size_t count,
                                          std::size_t from, std::size_t to) {
                for (std::size_t jj = 0; jj < count; ++jj) {
                    const Complex* q = b.backward.data() + jj * m;
                    const Complex* p = b.forward_transposed.data() + jj * m;
                    Complex* t = b.targets.data() + jj * m;
                    for (std::size_t row = 0; row < d; ++row) {
                        for (std::size_t c = 0; c < d; ++c) {
                            t[row * d + c] = symmetric ? cadd(p[c * d + row], q[row * d + c])
                                                       : csub(p[c * d + row], q[row * d + c]);
                        }
                    }
                    if (remove_identity && r == j0 + jj) {
                        for (std::size_t row = 0; row < d; ++row) {
                            t[row * d + row] = csub(t[row * d + row], identity_entry);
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
                    const std::size_t j = j0 + jj;
                    if ((!symmetric && j == r) || j < from || j >= to) continue;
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

            // A row's blocks start at its first pair: j = 0, or with mirror_pairs the row
            // itself (the next one for commutators). Only those that reach [from, to) are formed.
            const std::size_t first =
                options.mirror_pairs ? (symmetric ? row_index : row_index + 1) : 0;
            bool first_block = true;
            for (std::size_t j0 = first; j0 < std::min(products, to_column); j0 += width) {
                const std::size_t count = std::min(width, products - j0);
                if (j0 + count <= from_column) continue;
                if (!first_block && on_caller && options.check_cancelled) {
                    options.check_cancelled();
                }
                first_block = false;
                form_products(row_index, j0, count);
                expand_block(row_index, j0, count, from_column, to_column);
            }
        };
    };
    for_each_pair_row(row_start, row_stop, products, options.mirror_pairs, options.threads,
                      options.check_cancelled, make_work, options.row_visited);
    return true;
}

}  // namespace zolva::detail
