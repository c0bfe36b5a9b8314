// Memory for many arrays made during one call, on many threads, and freed all together:
// carved in order from large buffers (result buffers, so mapped and offered huge pages).
// The threads' heaps then see no large frees: memory freed whole there may go back to the
// system, to be faulted in again, 4 KiB at a time, by the next call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <mutex>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "tensors/result_buffer.hpp"

namespace zolva::tensors {

/// A memory resource whose deallocations free nothing: everything goes at clear() or with
/// the storage. Any thread may allocate.
class ChunkedStorage : public std::pmr::memory_resource {
public:
    ChunkedStorage() = default;
    /// With room for `bytes` in its first buffer, for a caller that knows what it needs.
    explicit ChunkedStorage(std::size_t bytes) : next_chunk_bytes_(rounded(bytes)) {}
    ChunkedStorage(const ChunkedStorage&) = delete;
    ChunkedStorage& operator=(const ChunkedStorage&) = delete;

    /// A copy of `values` that lives as long as this storage.
    template <typename T>
    std::span<const T> copy(std::span<const T> values) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (values.empty()) return {};
        void* memory = allocate(values.size_bytes(), alignof(T));
        std::memcpy(memory, values.data(), values.size_bytes());
        return {static_cast<const T*>(memory), values.size()};
    }

    /// Frees all at once.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.clear();
        next_ = nullptr;
        free_bytes_ = 0;
    }

private:
    static constexpr std::size_t alignment = alignof(std::max_align_t);
    // The first buffer is small, so that a small call keeps to the heap; the others are
    // 4 MiB: mappings of one length, which later calls can reuse.
    static constexpr std::size_t first_chunk_bytes = std::size_t{1} << 16;
    static constexpr std::size_t chunk_bytes = std::size_t{1} << 22;

    static std::size_t rounded(std::size_t bytes) {
        if (bytes > SIZE_MAX - alignment) throw std::bad_alloc();
        return std::max(alignment, (bytes + alignment - 1) & ~(alignment - 1));
    }

    void* do_allocate(std::size_t bytes, std::size_t align) override {
        if (align > alignment) throw std::bad_alloc();
        const std::size_t size = rounded(bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        if (size > free_bytes_) {
            if (size > next_chunk_bytes_) {
                // A buffer of its own: the current one keeps its room.
                chunks_.push_back(ResultBuffer<std::byte>::uninitialized(size));
                return chunks_.back().data();
            }
            chunks_.push_back(ResultBuffer<std::byte>::uninitialized(next_chunk_bytes_));
            next_ = chunks_.back().data();
            free_bytes_ = chunks_.back().size();
            next_chunk_bytes_ = chunk_bytes;
        }
        void* memory = next_;
        next_ += size;
        free_bytes_ -= size;
        return memory;
    }

    void do_deallocate(void*, std::size_t, std::size_t) override {}

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::mutex mutex_;
    std::vector<ResultBuffer<std::byte>> chunks_;
    std::byte* next_ = nullptr;
    std::size_t free_bytes_ = 0;
    std::size_t next_chunk_bytes_ = first_chunk_bytes;
};

}  // namespace zolva::tensors
