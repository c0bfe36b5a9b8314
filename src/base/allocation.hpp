// Size arithmetic that cannot wrap, a guard against requests no machine can hold, and the
// error that says how many bytes a request needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace zolva {

/// Running out of memory, said in bytes: a std::bad_alloc, so that whatever handles running
/// out of memory handles it (the fixed interface's MemoryError stays as it is), whose
/// message says what needed the memory, how many bytes, and why it cannot have them.
class OutOfMemory : public std::bad_alloc {
public:
    /// `bytes` counted in a double: sizes beyond 64 bits are counted too, rounded.
    OutOfMemory(std::string message, double bytes, bool for_result);

    const char* what() const noexcept override { return message_->c_str(); }
    double bytes() const noexcept { return bytes_; }

    /// Whether the bytes are those of the result (not of working memory or of a copy of an
    /// input): a way out that makes the result smaller applies.
    bool for_result() const noexcept { return for_result_; }

    /// The same error, its message followed by "; " and `hint`.
    OutOfMemory with_hint(std::string_view hint) const;

private:
    std::shared_ptr<const std::string> message_;  // shared: copying an exception must not throw
    double bytes_;
    bool for_result_;
};

/// "4096 bytes (4 KiB)"; from 2^53 bytes on, where a double no longer counts every byte,
/// "about 1.6e+25 bytes"; beyond any double, "over 1.8e+308 bytes".
std::string describe_bytes(double bytes);

/// OutOfMemory for `bytes` that the system did not give, though the machine has them.
OutOfMemory refused(double bytes);

/// a * b, or Error("size overflow ...") when the product does not fit in size_t.
std::size_t checked_mul(std::uint64_t a, std::uint64_t b);

/// a + b, or Error("size overflow ...").
std::size_t checked_add(std::uint64_t a, std::uint64_t b);

/// Throws OutOfMemory when `bytes` exceeds the machine's physical memory: such a request
/// would otherwise be met page by page until the kernel kills the process.
void ensure_fits_in_memory(std::size_t bytes);

/// The same for `bytes` of `subject` ("the result", "a copy of basis"), counted in a
/// double (no size wraps: a size beyond 64 bits is still counted, for the message).
void ensure_fits_in_memory(double bytes, std::string_view subject, bool for_result);

/// Throws OutOfMemory unless a result of `count` elements fits in memory twice: as it is
/// built and as the caller's copy of it, which exist together at the peak; Error when the
/// size itself overflows. Checked before anything of the result is built.
void ensure_result_fits(std::uint64_t count, std::size_t element_size);

/// Bytes of `count` elements of `element_size`, checked for overflow and against memory.
std::size_t checked_bytes(std::uint64_t count, std::size_t element_size);

}  // namespace zolva
