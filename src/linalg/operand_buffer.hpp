// Storage for the operands of BLAS and LAPACK calls.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "base/allocation.hpp"
#include "linalg/complex.hpp"

namespace zolva {

namespace detail {

/// The bytes an OpenBLAS kernel may read past the end of an operand of `count` elements.
/// The zgemv kernels inside zgelsd read up to min(m, n) complex entries past the end of
/// an m x n matrix (under every x86-64 kernel set, 9 KiB for su(24)); min(m, n) is at
/// most √(m·n). Twice that and 64 entries more leave a margin; zgemm, ztrsm, zgeqrf and
/// zungqr were not seen to read past their operands at all.
inline std::size_t operand_slack_bytes(std::size_t count) {
    auto root = static_cast<std::size_t>(std::sqrt(static_cast<double>(count)));
    while (root * root < count) ++root;
    return checked_mul(checked_add(64, checked_mul(2, root)), sizeof(Complex));
}

}  // namespace detail

/// `count` elements set to `fill`, with slack allocated behind them that is still memory
/// of ours, for the kernels that read past the end of an operand. The slack is the
/// vector's spare capacity: a copy of the vector, or growth past `count`, does not keep it.
template <class T>
std::vector<T> operand_buffer(std::size_t count, T fill = T{}) {
    const std::size_t slack = (detail::operand_slack_bytes(count) + sizeof(T) - 1) / sizeof(T);
    const std::size_t capacity = checked_add(count, slack);
    checked_bytes(capacity, sizeof(T));
    std::vector<T> buffer;
    buffer.reserve(capacity);
    buffer.assign(count, fill);
    return buffer;
}

}  // namespace zolva
