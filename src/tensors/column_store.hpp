// Working columns of one length, contiguous (column-major), in mappings of the mapping cache
// (whole pages; whole huge pages from 2 MiB on, where a fresh huge page is worth its first
// touch). A call made again finds the pages of the one before faulted in already: heap
// memory freed at the end of a call goes back to the system as the heap shrinks, and is
// faulted in again, 4 KiB at a time, by the next, which on mid-sized closures cost more than
// their work.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "base/allocation.hpp"
#include "tensors/mapping_cache.hpp"

namespace zolva::tensors {

template <class T>
class ColumnStore {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    /// Room for `columns` columns of `length` entries, their contents not yet written.
    ColumnStore(std::size_t length, std::size_t columns) : length_(length) { reserve(columns); }
    ColumnStore(const ColumnStore&) = delete;
    ColumnStore& operator=(const ColumnStore&) = delete;
    ~ColumnStore() { release(); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T* column(std::size_t k) { return data_ + k * length_; }
    const T* column(std::size_t k) const { return data_ + k * length_; }
    std::size_t capacity() const { return capacity_; }

    /// Room for at least `columns` columns, the contents of the first `kept` unchanged.
    void reserve(std::size_t columns, std::size_t kept = 0) {
        if (columns <= capacity_ || length_ == 0) return;
        const std::size_t bytes = checked_bytes(checked_mul(columns, length_), sizeof(T));
        const std::size_t mapped = bytes < mapping::huge_page_bytes ? whole_pages(bytes)
                                                                    : mapping::length_for(bytes);
        T* memory = static_cast<T*>(mapping::map_any(mapped));
        if (kept > 0) std::memcpy(memory, data_, kept * length_ * sizeof(T));
        release();
        data_ = memory;
        mapped_ = mapped;
        capacity_ = mapped / (length_ * sizeof(T));
    }

private:
    static constexpr std::size_t page_bytes = 4096;
    static std::size_t whole_pages(std::size_t bytes) {
        return (bytes + page_bytes - 1) & ~(page_bytes - 1);
    }

    void release() noexcept {
        if (data_ != nullptr) mapping::give_back(data_, mapped_);
        data_ = nullptr;
    }

    std::size_t length_;
    T* data_ = nullptr;
    std::size_t mapped_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace zolva::tensors
