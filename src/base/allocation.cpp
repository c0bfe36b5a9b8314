/*
 * Checks the size of a request against the machine's physical memory before anything is allocated,
 * and words a refusal with what was asked for and the limit. Integer sizes are multiplied and
 * added with overflow checks that throw Error, while sizes that may exceed 64 bits come in as
 * doubles. The limit is read once and shared by all checks. It is the total memory, not what is
 * free, so a request that passes may still fail to be allocated.
 */
#include "base/allocation.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

#include "base/error.hpp"

namespace zolva {

OutOfMemory::OutOfMemory(std::string message, double bytes, bool for_result)
    : message_(std::make_shared<const std::string>(std::move(message))),
      bytes_(bytes),
      for_result_(for_result) {}

OutOfMemory OutOfMemory::with_hint(std::string_view hint) const {
    // The text is copied because the original string is const and may be shared with other copies
    // of the exception.
    std::string message = *message_;
    message.append("; ").append(hint);
    return OutOfMemory(std::move(message), bytes_, for_result_);
}

namespace {

std::string formatted(const char* format, double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

/// "60.9 GiB": three digits in the largest binary unit, or "" below 1 KiB and beyond EiB.
std::string in_units(double bytes) {
    static constexpr std::array<const char*, 6> units = {"KiB", "MiB", "GiB",
                                                         "TiB", "PiB", "EiB"};
    double scaled = bytes / 1024.0;
    // Written as a negation so that NaN also ends here.
    if (!(scaled >= 1.0)) return "";
    for (const char* unit : units) {
        // From 999.5 on, three significant digits would switch to an exponent: 1000 KiB would read
        // 1e+03, so whole numbers are printed instead. 1536 bytes give 1.5 KiB.
        if (scaled < 1024.0) return formatted(scaled < 999.5 ? "%.3g " : "%.0f ", scaled) + unit;
        scaled /= 1024.0;
    }
    return "";
}

std::size_t physical_memory_bytes() {
    // A static local is initialised once, even with several threads calling.
    static const std::size_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page_size = sysconf(_SC_PAGESIZE);
        // If the system does not tell, the limit becomes the largest size_t, so no size that fits
        // in size_t is refused by the integer check.
        if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::size_t>::max();
        std::size_t total = 0;
        if (__builtin_mul_overflow(static_cast<std::size_t>(pages),
                                   static_cast<std::size_t>(page_size), &total)) {
            return std::numeric_limits<std::size_t>::max();
        }
        return total;
    }();
    return bytes;
}

/// "this machine's memory (23.4 GiB)", the limit a request went beyond.
std::string machine_memory() {
    const double bytes = static_cast<double>(physical_memory_bytes());
    // An unknown limit on a 64-bit machine rounds to 2^64 as a double and reads 16 EiB.
    const std::string units = in_units(bytes);
    return "this machine's memory (" + (units.empty() ? describe_bytes(bytes) : units) + ")";
}

[[noreturn]] void beyond_memory(double bytes, std::string_view subject, bool for_result) {
    std::string message(subject);
    message.append(" needs ").append(describe_bytes(bytes)).append(", more than ").append(
        machine_memory());
    throw OutOfMemory(std::move(message), bytes, for_result);
}

}  // namespace

std::string describe_bytes(double bytes) {
    // Infinity, the result of a size computed beyond the range of a double, has no digits to
    // print.
    if (!std::isfinite(bytes)) return "over 1.8e+308 bytes";
    constexpr double exact_below = 9007199254740992.0;  // 2^53
    std::string text = bytes < exact_below ? formatted("%.0f bytes", bytes)
                                           : formatted("about %.3g bytes", bytes);
    const std::string units = in_units(bytes);
    if (!units.empty()) text.append(" (").append(units).append(")");
    return text;
}

OutOfMemory refused(double bytes) {
    return OutOfMemory("the system did not give the " + describe_bytes(bytes) + " asked for",
                       bytes, false);
}

std::size_t checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    // The first test catches a wrap in 64 bits, the second a size_t narrower than that.
    if (__builtin_mul_overflow(a, b, &product) ||
        product > std::numeric_limits<std::size_t>::max()) {
        throw Error("size overflow: " + std::to_string(a) + " * " + std::to_string(b) +
                    " does not fit in size_t");
    }
    return static_cast<std::size_t>(product);
}

std::size_t checked_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum) || sum > std::numeric_limits<std::size_t>::max()) {
        throw Error("size overflow: " + std::to_string(a) + " + " + std::to_string(b) +
                    " does not fit in size_t");
    }
    return static_cast<std::size_t>(sum);
}

void ensure_fits_in_memory(std::size_t bytes) {
    // A request for exactly the physical memory still passes.
    if (bytes > physical_memory_bytes()) {
        beyond_memory(static_cast<double>(bytes), "working memory", false);
    }
}

void ensure_fits_in_memory(double bytes, std::string_view subject, bool for_result) {
    // Compared in doubles: rounding matters only within a few bytes of the limit.
    if (!(bytes <= static_cast<double>(physical_memory_bytes()))) {
        beyond_memory(bytes, subject, for_result);
    }
}

void ensure_result_fits(std::uint64_t count, std::size_t element_size) {
    // Three outcomes in order: Error if the size overflows, a refusal if the result alone is too
    // large, and a separate message if only its double is. With 16 GiB of memory, 20 GiB fails the
    // first comparison, 10 GiB fails the second, and 8 GiB passes.
    const std::size_t bytes = checked_mul(count, element_size);
    if (bytes > physical_memory_bytes()) {
        beyond_memory(static_cast<double>(bytes), "the result", true);
    }
    if (checked_mul(2, bytes) <= physical_memory_bytes()) return;
    throw OutOfMemory("the result needs " + describe_bytes(static_cast<double>(bytes)) +
                          ", and twice that is more than " + machine_memory(),
                      static_cast<double>(bytes), true);
}

std::size_t checked_bytes(std::uint64_t count, std::size_t element_size) {
    const std::size_t bytes = checked_mul(count, element_size);
    // The byte count is returned only after this check, so a caller can allocate with it directly.
    ensure_fits_in_memory(bytes);
    return bytes;
}

}  // namespace zolva
