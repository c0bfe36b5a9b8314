// An array of trivially copyable values, handed whole to the caller (NumPy) at the end
// without a copy. Small buffers come from malloc, zeroed ones from calloc. From 2 MiB on
// they are a mapping of their own (mapping_cache), offered huge pages, as NumPy offers them
// for its own arrays of 4 MiB and more: a mapping given back earlier where there is one
// (zeroed by a memset, if need be), else a fresh one, whose pages the system zeroes as
// they are first touched, once per 2 MiB. Being their own mappings, they leave the heap's
// pages as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "base/allocation.hpp"
#include "tensors/mapping_cache.hpp"

namespace zolva::tensors {

template <typename T>
class ResultBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ResultBuffer() = default;
    ResultBuffer(ResultBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          mapped_length_(std::exchange(other.mapped_length_, 0)) {}
    ResultBuffer& operator=(ResultBuffer&& other) noexcept {
        if (this != &other) {
            free_memory();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            mapped_length_ = std::exchange(other.mapped_length_, 0);
        }
        return *this;
    }
    ResultBuffer(const ResultBuffer&) = delete;
    ResultBuffer& operator=(const ResultBuffer&) = delete;
    ~ResultBuffer() { free_memory(); }

    /// Room for `count` values, not yet written; the caller writes every one of them.
    static ResultBuffer uninitialized(std::size_t count) { return ResultBuffer(count, false); }

    /// `count` zeros (all bits zero).
    static ResultBuffer zeroed(std::size_t count) { return ResultBuffer(count, true); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    std::size_t size() const { return size_; }

private:
    // From one huge page on. Below, calloc's memory is either the heap's, zeroed by a
    // memset, or a fresh mapping of small pages, a fault for every 4 KiB written; which one
    // glibc picks changes from call to call with the sizes freed before.
    static constexpr std::size_t smallest_mapped = mapping::huge_page_bytes;

    ResultBuffer(std::size_t count, bool zero) {
        if (count == 0) return;
        const double asked = static_cast<double>(count) * static_cast<double>(sizeof(T));
        if (count > SIZE_MAX / sizeof(T)) throw refused(asked);
        const std::size_t bytes = count * sizeof(T);
        void* memory = nullptr;
        if (bytes >= smallest_mapped) {
            mapped_length_ = mapping::length_for(bytes);
            memory = zero ? mapping::map_zeroed(mapped_length_, bytes)
                          : mapping::map_any(mapped_length_);
        } else {
            memory = zero ? std::calloc(count, sizeof(T)) : std::malloc(bytes);
            if (memory == nullptr) throw refused(asked);
        }
        data_ = static_cast<T*>(memory);
        size_ = count;
    }

    void free_memory() noexcept {
        if (data_ == nullptr) return;
        if (mapped_length_ > 0) {
            mapping::give_back(data_, mapped_length_);
        } else {
            std::free(data_);
        }
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_length_ = 0;  // 0: from malloc
};

}  // namespace zolva::tensors
