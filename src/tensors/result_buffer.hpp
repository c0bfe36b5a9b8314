// An array of trivially copyable values in memory from malloc, handed whole to the caller
// (NumPy) at the end without a copy. A zeroed buffer comes from calloc: large ones are
// fresh pages that the system zeroes as they are first touched, so the zeros of a
// mostly-zero result cost nothing to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace zolva::tensors {

template <typename T>
class ResultBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ResultBuffer() = default;
    ResultBuffer(ResultBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ResultBuffer& operator=(ResultBuffer&& other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ResultBuffer(const ResultBuffer&) = delete;
    ResultBuffer& operator=(const ResultBuffer&) = delete;
    ~ResultBuffer() { std::free(data_); }

    /// Room for `count` values, not yet written.
    static ResultBuffer uninitialized(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return ResultBuffer(count == 0 ? nullptr : std::malloc(count * sizeof(T)), count);
    }

    /// `count` zeros (all bits zero).
    static ResultBuffer zeroed(std::size_t count) {
        return ResultBuffer(count == 0 ? nullptr : std::calloc(count, sizeof(T)), count);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    std::size_t size() const { return size_; }

    /// The values, now owned by the caller, who frees them with std::free; the buffer is
    /// left empty. Null when it holds nothing.
    T* release() {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

private:
    /// Takes `memory` for `count` values; null memory for a non-zero count is a failure.
    ResultBuffer(void* memory, std::size_t count) : data_(static_cast<T*>(memory)), size_(count) {
        if (count > 0 && memory == nullptr) throw std::bad_alloc();
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace zolva::tensors
