// Sparse form of a basis whose matrices are mutually orthogonal under the entrywise inner
// product: the minimum-norm expansion is then a scaled inner product per generator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lie_algebra/expansion_error_bound.hpp"
#include "lie_algebra/generator_scan.hpp"
#include "lie_algebra/monomial_basis.hpp"
#include "linalg/complex.hpp"
#include "linalg/matrix.hpp"

namespace zolva::detail {

struct SparseEntry {
    std::uint32_t index;  ///< column (in a row) or generator (at a position)
    Complex value;
};

/// Non-zero entries of one d x d matrix, row by row (compressed rows): entries[e] for e
/// from row_start[r] to row_start[r + 1] are row r's.
struct SparseMatrix {
    std::span<const std::size_t> row_start;  ///< d + 1 offsets into entries
    const SparseEntry* entries;              ///< column and value
    const std::uint32_t* entry_rows;         ///< the row of each entry, indexed as entries

    /// All entries in row-major order are those from begin() to end().
    std::size_t begin() const { return row_start.front(); }
    std::size_t end() const { return row_start.back(); }
};

/// Which rows (or columns) of a matrix hold a non-zero, as bits.
using SupportBits = std::span<const std::uint64_t>;

/// Every part lives in a few flat arrays, so that building one costs a few allocations
/// whatever the number of generators.
struct SparseOrthogonalBasis {
    std::size_t d = 0;
    std::size_t n = 0;
    /// Generator k's matrix: its rows' offsets at row_start[k·(d+1) ...], offsets into
    /// entries, whose rows entry_rows holds, so that a product can run over all entries
    /// at once.
    std::vector<SparseEntry> entries;
    std::vector<std::uint32_t> entry_rows;
    std::vector<std::size_t> row_start;
    /// Rows and columns holding non-zeros, support_words words per generator: B_i·B_j is
    /// structurally zero when the columns of B_i and the rows of B_j have none in common.
    std::size_t support_words = 0;
    std::vector<std::uint64_t> row_bits;
    std::vector<std::uint64_t> column_bits;
    /// The monomial form, where the basis has one (clock-and-shift, Pauli words).
    std::optional<MonomialBasis> monomial;
    /// For each position p = r·d + c, the generators k non-zero there with the weight
    /// conj(B_k[p]) / |B_k|^2, so that x_k = sum over p of weight·T[p]: weights[e] for e
    /// from weights_start[p] to weights_start[p + 1].
    std::vector<SparseEntry> weights;
    std::vector<std::size_t> weights_start;
    /// How far these inner products may lie from the per-pair reference.
    PairErrorBound error_bound;
    /// Condition number of the expansion matrix: the column norms' ratio, widened by the
    /// deviation from orthogonality.
    double condition = 1.0;
    double sigma_min = 0.0;  ///< a lower bound on its smallest singular value
    double gram_deviation = 0.0;  ///< η, the normalised Gram matrix's off-diagonal row sum

    SparseMatrix matrix(std::size_t k) const {
        return {std::span<const std::size_t>(row_start).subspan(k * (d + 1), d + 1),
                entries.data(), entry_rows.data()};
    }
    SupportBits row_support(std::size_t k) const {
        return std::span<const std::uint64_t>(row_bits).subspan(k * support_words, support_words);
    }
    SupportBits column_support(std::size_t k) const {
        return std::span<const std::uint64_t>(column_bits)
            .subspan(k * support_words, support_words);
    }
    std::span<const SparseEntry> weights_at(std::size_t p) const {
        return std::span<const SparseEntry>(weights).subspan(
            weights_start[p], weights_start[p + 1] - weights_start[p]);
    }
};

/// True when some row index is set in both.
inline bool shares_support(SupportBits a, SupportBits b) noexcept {
    for (std::size_t w = 0; w < a.size(); ++w) {
        if (a[w] & b[w]) return true;
    }
    return false;
}

/// The sparse form when the basis is uniform, square and finite, sparse enough for the
/// sparse method to pay, its Gram matrix is diagonal within rounding, no generator is zero
/// or nearly so relative to the largest (a rank decision the reference's SVD makes), and
/// every non-zero part is large enough that squares stay normal numbers; else nothing.
/// The generators are read on up to `threads` threads; the result does not depend on them.
std::optional<SparseOrthogonalBasis> try_sparse_orthogonal(const MatrixBasis& basis,
                                                           unsigned threads = 1);

/// The same from the scans of a basis of d x d generators, scans[k] generator k's. A
/// generator whose scan kept its non-zeros is not read: its matrix may be left empty.
std::optional<SparseOrthogonalBasis> try_sparse_orthogonal(const MatrixBasis& basis,
                                                           std::size_t d,
                                                           std::span<const GeneratorScan> scans,
                                                           unsigned threads = 1);

}  // namespace zolva::detail
