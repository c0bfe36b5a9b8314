// One look at a basis, shared by every interface: whether the batched methods apply to it,
// its sparse form where it has one (with the monomial form and the conditioning that its
// Gram matrix shows), and the expansion method that follows. The fixed tables and
// zolva.tensors both start from it and differ only in what they do with what it found.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "lie_algebra/generator_scan.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "linalg/matrix.hpp"

namespace zolva {

/// How the least-squares expansions are computed. All give the same coefficients up to
/// rounding; per_pair is the reference, one zgelsd solve per pair.
enum class ExpansionMethod {
    automatic,          ///< the fastest method that applies to the basis
    per_pair,           ///< a fresh zgelsd for each pair, products summed term by term
    dense_batched,      ///< the pseudo-inverse from one zgelsd, products and solves by zgemm
    sparse_orthogonal,  ///< sparse products and scaled inner products (orthogonal bases)
};

struct BasisAnalysis {
    /// Square, finite matrices of one size with moderate entries: no pair can fail, and
    /// the batched methods may replace the per-pair one.
    bool uniform = false;
    /// The sparse form, where the basis is uniform, sparse and orthogonal within rounding.
    std::shared_ptr<const detail::SparseOrthogonalBasis> sparse;
    /// per_pair where not uniform, sparse_orthogonal where the sparse form exists, else
    /// dense_batched. A consumer may still turn from it (the fixed tables when the sparse
    /// form's error bound is too wide, zolva.tensors when its factorisation says so).
    ExpansionMethod method = ExpansionMethod::per_pair;
};

/// The analysis of a stored basis, scanning each generator (on up to `threads` threads;
/// the result does not depend on them).
BasisAnalysis analyse_basis(const MatrixBasis& basis, unsigned threads = 1);

/// The same from the scans made while the d x d, finite generators were read (scans[k]
/// generator k's): a generator whose scan kept its non-zeros is not read again, and its
/// matrix may be left empty.
BasisAnalysis analyse_basis(const MatrixBasis& basis, std::size_t d,
                            std::span<const detail::GeneratorScan> scans, unsigned threads = 1);

namespace detail {

/// True when every matrix is d x d (d the side of the first), row-major and finite with
/// entries small enough that no product overflows.
bool is_uniform_square_finite(const MatrixBasis& basis);

}  // namespace detail

}  // namespace zolva
