// Size arithmetic that cannot wrap, and a guard against requests no machine can hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zolva {

/// a * b, or Error("size overflow ...") when the product does not fit in size_t.
std::size_t checked_mul(std::uint64_t a, std::uint64_t b);

/// a + b, or Error("size overflow ...").
std::size_t checked_add(std::uint64_t a, std::uint64_t b);

/// Throws std::bad_alloc when `bytes` exceeds the machine's physical memory: such a
/// request would otherwise be met page by page until the kernel kills the process.
void ensure_fits_in_memory(std::size_t bytes);

/// Throws std::bad_alloc unless a result of `count` elements fits in memory twice: as it is
/// built and as the caller's copy of it, which exist together at the peak; Error when the
/// size itself overflows. Checked before anything of the result is built.
void ensure_result_fits(std::uint64_t count, std::size_t element_size);

/// Bytes of `count` elements of `element_size`, checked for overflow and against memory.
std::size_t checked_bytes(std::uint64_t count, std::size_t element_size);

}  // namespace zolva
