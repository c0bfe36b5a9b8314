// What the analyses of the array interface take (matrices stacked row-major) and how they
// refuse what the caller can mend.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lie_algebra/complex.hpp"
#include "lie_algebra/error.hpp"

namespace zolva::tensors {

/// A failure the caller can mend (a dependent or ill-conditioned basis, a product outside
/// the span): the array interface raises it as ValueError with this message.
class InvalidInput : public Error {
public:
    using Error::Error;
};

/// n matrices of side d stacked row-major: entry (k, r, c) at k·d·d + r·d + c. A basis's
/// generators, or the matrices to expand in one.
struct StackedBasis {
    std::size_t n = 0;
    std::size_t d = 0;
    std::vector<Complex> entries;
};

/// The same, read where the entries lie: a caller's memory, valid while it says so.
struct StackedView {
    std::size_t n = 0;
    std::size_t d = 0;
    std::span<const Complex> entries;
};

inline StackedView view_of(const StackedBasis& basis) {
    return {basis.n, basis.d, basis.entries};
}

}  // namespace zolva::tensors
