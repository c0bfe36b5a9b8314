/*
 * Finds which indices the non-zero entries of a set of matrices tie together, and converts
 * matrices between the caller's order, block order and flat coordinate vectors. The constructor
 * fixes the permutation and the block ranges once; the other methods only read them. A matrix goes
 * through to_block_order before to_coordinates packs its blocks. from_coordinates rebuilds it in
 * block order, while place writes straight to the caller's order. Packing and unpacking must walk
 * blocks, rows and columns in the same sequence, since a vector carries no indices.
 */
#include "tensors/block_layout.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zolva::tensors {

namespace {

// Union-find lookup. Each step points i at its grandparent, which shortens the chain for later
// lookups without changing any class.
std::size_t root(std::vector<std::size_t>& parent, std::size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

BlockLayout::BlockLayout(const StackedBasis& matrices) : d_(matrices.d) {
    const std::size_t d = d_;
    std::vector<std::size_t> parent(d);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    for (std::size_t k = 0; k < matrices.n; ++k) {
        const Complex* a = matrices.entries.data() + k * d * d;
        for (std::size_t r = 0; r < d; ++r) {
            for (std::size_t c = 0; c < d; ++c) {
                // The test is exact, with no tolerance: an entry of 1e-300 still joins r and c,
                // while -0 counts as zero.
                if (a[r * d + c] == Complex{0.0, 0.0}) continue;
                const std::size_t x = root(parent, r);
                const std::size_t y = root(parent, c);
                // Linking the larger root under the smaller keeps the smallest index as root,
                // which the sort below relies on.
                if (x != y) parent[std::max(x, y)] = std::min(x, y);
            }
        }
    }
    // Each root is the smallest index of its class: sorting by (root, index) lists the
    // classes by their smallest index, each ascending.
    std::vector<std::size_t> roots(d);
    for (std::size_t i = 0; i < d; ++i) roots[i] = root(parent, i);
    order_.resize(d);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return roots[a] < roots[b]; });
    block_of_.resize(d);
    for (std::size_t i = 0; i < d; ++i) {
        // A change of root opens a new block. With d = 3 and one non-zero at (0, 2), the roots are
        // 0, 1, 0, the order is 0, 2, 1, the blocks are [0, 2) and [2, 3), and length_ becomes 4 +
        // 1 = 5.
        if (i == 0 || roots[order_[i]] != roots[order_[i - 1]]) blocks_.push_back({i, i});
        blocks_.back().end = i + 1;
        block_of_[i] = static_cast<std::uint32_t>(blocks_.size() - 1);
        identity_ = identity_ && order_[i] == i;
    }
    for (const Range& b : blocks_) length_ += (b.end - b.begin) * (b.end - b.begin);
}

// m and out must not overlap, as entries are read from permuted places while out is being filled.
void BlockLayout::to_block_order(const Complex* m, Complex* out) const {
    const std::size_t d = d_;
    if (identity_) {
        std::copy_n(m, d * d, out);
        return;
    }
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) out[r * d + c] = m[order_[r] * d + order_[c]];
    }
}

void BlockLayout::from_block_order(const Complex* in, Complex* m) const {
    const std::size_t d = d_;
    if (identity_) {
        std::copy_n(in, d * d, m);
        return;
    }
    for (std::size_t r = 0; r < d; ++r) {
        for (std::size_t c = 0; c < d; ++c) m[order_[r] * d + order_[c]] = in[r * d + c];
    }
}

// Reads just the diagonal's real parts and the upper triangle, so the lower one is taken to be its
// conjugate. The block [[1, 2+3i], [2-3i, 4]] gives 1, 2√2, 3√2, 4, whose squares sum to 43 =
// tr(H²).
void BlockLayout::to_coordinates(const Complex* h, double* v) const {
    const std::size_t d = d_;
    for (const Range& b : blocks_) {
        for (std::size_t r = b.begin; r < b.end; ++r) {
            for (std::size_t c = b.begin; c < b.end; ++c) {
                *v++ = r == c  ? h[r * d + c].real()
                       : r < c ? std::sqrt(2.0) * h[r * d + c].real()
                               : std::sqrt(2.0) * h[c * d + r].imag();
            }
        }
    }
}

void BlockLayout::from_coordinates(const double* v, Complex* h) const {
    const std::size_t d = d_;
    // A single block covers the whole matrix, so the loop below overwrites every entry and
    // clearing first would be wasted.
    if (blocks_.size() > 1) std::fill_n(h, d * d, Complex{0.0, 0.0});
    for (const Range& b : blocks_) {
        const std::size_t side = b.end - b.begin;
        for (std::size_t r = b.begin; r < b.end; ++r) {
            // Both pointers are shifted by b.begin so that c can index them directly. For a block
            // starting at 2 with side 3, r = 3 and c = 4 read row[c] = v[5] and column[c * side] =
            // v[7], the mirrored coordinate.
            const double* row = v + (r - b.begin) * side - b.begin;
            const double* column = v + (r - b.begin) - b.begin * side;
            // (r, c) from the coordinates at (r, c) and at (c, r).
            for (std::size_t c = b.begin; c < b.end; ++c) {
                // Below the diagonal the real part comes from the mirrored coordinate and the
                // imaginary part is negated, which makes h exactly Hermitian.
                h[r * d + c] =
                    r == c  ? Complex{row[c], 0.0}
                    : r < c ? Complex{row[c] / std::sqrt(2.0), column[c * side] / std::sqrt(2.0)}
                            : Complex{column[c * side] / std::sqrt(2.0), -row[c] / std::sqrt(2.0)};
            }
        }
        v += side * side;
    }
}

// Entries outside the blocks are dropped without a check.
void BlockLayout::to_coordinates(const Complex* m, Complex* v) const {
    const std::size_t d = d_;
    for (const Range& b : blocks_) {
        for (std::size_t r = b.begin; r < b.end; ++r) {
            v = std::copy(m + r * d + b.begin, m + r * d + b.end, v);
        }
    }
}

void BlockLayout::from_coordinates(const Complex* v, Complex* m) const {
    const std::size_t d = d_;
    if (blocks_.size() > 1) std::fill_n(m, d * d, Complex{0.0, 0.0});
    for (const Range& b : blocks_) {
        for (std::size_t r = b.begin; r < b.end; ++r) {
            const std::size_t side = b.end - b.begin;
            std::copy_n(v, side, m + r * d + b.begin);
            v += side;
        }
    }
}

// Decodes as the real from_coordinates does, but sends each entry through order_ and clears
// nothing, so the caller must have set the entries outside the blocks.
void BlockLayout::place(const double* v, Complex factor, Complex* m) const {
    const std::size_t d = d_;
    for (const Range& b : blocks_) {
        const std::size_t side = b.end - b.begin;
        for (std::size_t r = b.begin; r < b.end; ++r) {
            const double* row = v + (r - b.begin) * side - b.begin;
            const double* column = v + (r - b.begin) - b.begin * side;
            Complex* out = m + order_[r] * d;
            for (std::size_t c = b.begin; c < b.end; ++c) {
                const Complex h =
                    r == c  ? Complex{row[c], 0.0}
                    : r < c ? Complex{row[c] / std::sqrt(2.0), column[c * side] / std::sqrt(2.0)}
                            : Complex{column[c * side] / std::sqrt(2.0), -row[c] / std::sqrt(2.0)};
                out[order_[c]] = cmul(factor, h);
            }
        }
        v += side * side;
    }
}

// v is consumed in the sequence in which the complex to_coordinates wrote it, length_ entries in
// all.
void BlockLayout::place(const Complex* v, Complex factor, Complex* m) const {
    const std::size_t d = d_;
    for (const Range& b : blocks_) {
        for (std::size_t r = b.begin; r < b.end; ++r) {
            Complex* out = m + order_[r] * d;
            for (std::size_t c = b.begin; c < b.end; ++c) out[order_[c]] = cmul(factor, *v++);
        }
    }
}

}  // namespace zolva::tensors
