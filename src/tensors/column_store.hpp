// Working columns of one length, contiguous (column-major), in whole huge pages from the
// mapping cache. A call made again finds the pages of the one before faulted in already:
// heap memory freed whole at the end of a call goes back to the system and is faulted in
// again, 4 KiB at a time, by the next, which on small closures cost more than their work.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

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
        const std::size_t mapped = mapping::length_for(std::max<std::size_t>(bytes, 1));
        T* memory = static_cast<T*>(mapping::map_any(mapped));
        if (kept > 0) std::memcpy(memory, data_, kept * length_ * sizeof(T));
        release();
        data_ = memory;
        mapped_ = mapped;
        capacity_ = mapped / (length_ * sizeof(T));
    }

private:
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
