// The blocks a set of matrices is diagonal in, up to a permutation, and the coordinates of
// matrices with those blocks: their entries there only, so that the closure's vectors are
// as short as its algebra allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "linalg/complex.hpp"
#include "tensors/stacked_basis.hpp"

namespace zolva::tensors {

/// The classes of indices that the non-zero entries of the matrices join (r ~ c where some
/// matrix has a non-zero at (r, c)): every matrix is zero outside the blocks class x class,
/// and so are their products, commutators and combinations, exactly. In block order the
/// indices are renumbered class by class (classes by their smallest index, each ascending),
/// so that each block is a range of rows and columns.
class BlockLayout {
public:
    explicit BlockLayout(const StackedBasis& matrices);

    struct Range {
        std::size_t begin, end;
    };

    std::size_t side() const { return d_; }
    /// The number of coordinates: Σ side² over the blocks.
    std::size_t length() const { return length_; }
    const std::vector<Range>& blocks() const { return blocks_; }
    /// The block of index i (in block order).
    const Range& block_of(std::size_t i) const { return blocks_[block_of_[i]]; }

    /// A matrix (row-major, side d) in block order, and back.
    void to_block_order(const Complex* m, Complex* out) const;
    void from_block_order(const Complex* in, Complex* m) const;

    /// Real coordinates of a Hermitian matrix in block order, block by block and row by row
    /// inside: H[r][r] for (r, r), and for r < c √2·Re H[r][c] for (r, c) and √2·Im H[r][c]
    /// for (c, r), so that tr(H₁·H₂) is their dot product.
    void to_coordinates(const Complex* h, double* v) const;
    void from_coordinates(const double* v, Complex* h) const;
    /// Complex coordinates of any matrix in block order: its entries in the blocks.
    void to_coordinates(const Complex* m, Complex* v) const;
    void from_coordinates(const Complex* v, Complex* m) const;
    /// The entries in the blocks of the matrix of coordinates v, times `factor`, written to
    /// m in the caller's order; its other entries are left as they are.
    void place(const double* v, Complex factor, Complex* m) const;
    void place(const Complex* v, Complex factor, Complex* m) const;

private:
    std::size_t d_;
    std::size_t length_ = 0;
    /// order_[i]: the index of the caller's that index i of block order is.
    std::vector<std::size_t> order_;
    std::vector<Range> blocks_;
    std::vector<std::uint32_t> block_of_;
    bool identity_ = true;
};

}  // namespace zolva::tensors
