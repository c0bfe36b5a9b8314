// Large buffers are mappings of their own, offered huge pages. Making one and freeing it
// costs two system calls, a TLB flush on every CPU the process runs on and, at first
// touch, a fault and the kernel zeroing every page: on repeated calls, more than the work
// that fills them. So mappings given back are kept, up to a bound, for later buffers of
// the same length.
#pragma once

#include <cstddef>

namespace zolva::tensors::mapping {

/// Whole huge pages: a mapping's length is a multiple of this.
inline constexpr std::size_t huge_page_bytes = std::size_t{1} << 21;

/// The most that mappings kept for reuse hold at once.
inline constexpr std::size_t kept_bytes_limit = std::size_t{64} << 20;

/// `bytes` rounded up to whole huge pages; throws OutOfMemory where that overflows.
std::size_t length_for(std::size_t bytes);

/// A mapping of `length` (from length_for) whose first `bytes` are zeros: a kept one, set
/// to zero (faulted in already, which costs less than fresh pages), else a new one, offered
/// huge pages.
void* map_zeroed(std::size_t length, std::size_t bytes);

/// A mapping of `length` whose contents are left to the caller: a kept one where there is
/// one, else a new one.
void* map_any(std::size_t length);

/// Gives back a mapping from map_zeroed or map_any: kept for reuse while the kept ones stay
/// within kept_bytes_limit (the oldest go first), else unmapped.
void give_back(void* memory, std::size_t length) noexcept;

}  // namespace zolva::tensors::mapping
