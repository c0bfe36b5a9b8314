// The per-pair work of the sparse orthogonal method, with the working space it reuses:
// one worker per thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "lie_algebra/monomial_basis.hpp"
#include "lie_algebra/orthogonal_basis.hpp"
#include "lie_algebra/pair_expansion.hpp"
#include "linalg/complex.hpp"

namespace zolva::detail {

/// A dense vector that remembers which of its entries it touched, so that clearing costs
/// only what was written.
class SparseAccumulator {
public:
    explicit SparseAccumulator(std::size_t size)
        : values_(size, Complex{0.0, 0.0}), touched_flag_(size, 0), touched_(size) {}

    void add(std::size_t index, Complex value) {
        if (!touched_flag_[index]) {
            touched_flag_[index] = 1;
            touched_[touched_count_++] = index;
        }
        values_[index] = cadd(values_[index], value);
    }

    /// The indices touched since the last clear, in the order first touched.
    std::span<const std::size_t> touched() const { return {touched_.data(), touched_count_}; }
    Complex operator[](std::size_t index) const { return values_[index]; }

    /// Puts the touched indices in ascending order: few are touched as a rule, so an
    /// insertion sort is quickest unless there are many.
    void sort_touched() {
        const auto first = touched_.begin();
        const auto last = first + static_cast<std::ptrdiff_t>(touched_count_);
        if (touched_count_ > 32) {
            std::sort(first, last);
            return;
        }
        for (auto moving = first; moving != last; ++moving) {
            const std::size_t index = *moving;
            auto place = moving;
            for (; place != first && index < *(place - 1); --place) *place = *(place - 1);
            *place = index;
        }
    }

    void clear() {
        for (std::size_t index : touched()) {
            values_[index] = Complex{0.0, 0.0};
            touched_flag_[index] = 0;
        }
        touched_count_ = 0;
    }

private:
    std::vector<Complex> values_;
    std::vector<unsigned char> touched_flag_;
    std::vector<std::size_t> touched_;  // each index at most once: room for all
    std::size_t touched_count_ = 0;
};

class SparsePairWorker {
public:
    /// With `pairs_in_order`, the caller asks for the pairs (i, j) row by row, i ascending,
    /// and (j, i) may reuse what (i, j) found (see expand).
    SparsePairWorker(const SparseOrthogonalBasis& basis, PairProduct product, bool residuals,
                     bool pairs_in_order = false);
    ~SparsePairWorker();

    /// Expands the pair (i, j) into `pair` (its coefficients valid until the next call);
    /// false, with nothing expanded, when t is exactly zero and has no coefficients.
    bool expand(std::size_t i, std::size_t j, PairExpansion& pair);

private:
    /// Where the monomial result of (i, j), i < j, is kept for (j, i).
    std::size_t turned_index(std::size_t i, std::size_t j) const {
        return i * basis_.n - i * (i + 1) / 2 + (j - i - 1);
    }

    const SparseOrthogonalBasis& basis_;
    bool symmetric_;
    bool remove_identity_;
    bool residuals_;
    Complex identity_entry_;
    SparseAccumulator target_;
    SparseAccumulator x_;
    MonomialScratch monomial_scratch_;
    std::vector<Coefficient> coefficients_;
    // The anticommutator of two monomial generators comes out the same, bit for bit, in
    // either order: t_r = f_r + b_r for (i, j) and b_r + f_r for (j, i), every later step
    // symmetric in i and j. So, for pairs asked for in order, (j, i) takes (i, j)'s result
    // (its error bound, which is not symmetric, is worked out anew).
    bool reuse_turned_ = false;
    std::vector<MonomialPair> turned_;
    std::vector<unsigned char> turned_known_;
};

}  // namespace zolva::detail
