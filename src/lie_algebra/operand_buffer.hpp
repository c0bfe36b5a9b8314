// Storage for the operands of BLAS and LAPACK calls.
#pragma once

#include <cstddef>
#include <vector>

#include "lie_algebra/allocation.hpp"

namespace zolva {

/// `count` elements set to `fill`, with slack allocated behind them: some OpenBLAS kernels
/// (zgemv inside zgelsd, for one) read up to a few vectors past the end of an operand, which
/// must still be memory of ours.
template <class T>
std::vector<T> operand_buffer(std::size_t count, T fill = T{}) {
    constexpr std::size_t slack = 64;
    const std::size_t capacity = checked_add(count, slack);
    checked_bytes(capacity, sizeof(T));
    std::vector<T> buffer;
    buffer.reserve(capacity);
    buffer.assign(count, fill);
    return buffer;
}

}  // namespace zolva
