/*
 * Turns element counts into byte counts and compares them with the machine's physical memory. A
 * size that cannot be expressed ends in Error, one that can but is larger than memory in
 * std::bad_alloc. The checks reserve nothing and look at installed memory, not at what is free at
 * the moment.
 */
#include "lie_algebra/allocation.hpp"

#include <limits>
#include <new>
#include <string>
#include <unistd.h>

#include "lie_algebra/error.hpp"

namespace zolva {

std::size_t checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    // The second test matters where size_t is narrower than 64 bits: 2^20 * 2^12 = 2^32 passes the
    // builtin but not a 32-bit size_t.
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

namespace {

std::size_t physical_memory_bytes() {
    static const std::size_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page_size = sysconf(_SC_PAGESIZE);
        // sysconf returns -1 when it cannot tell; the largest size_t then means no limit, since no
        // request exceeds it.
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

}  // namespace

void ensure_fits_in_memory(std::size_t bytes) {
    if (bytes > physical_memory_bytes()) throw std::bad_alloc();
}

void ensure_result_fits(std::uint64_t count, std::size_t element_size) {
    // For 1000 elements of 16 bytes, 16000 is checked first, then 32000.
    ensure_fits_in_memory(checked_mul(2, checked_bytes(count, element_size)));
}

std::size_t checked_bytes(std::uint64_t count, std::size_t element_size) {
    const std::size_t bytes = checked_mul(count, element_size);
    ensure_fits_in_memory(bytes);
    return bytes;
}

}  // namespace zolva
