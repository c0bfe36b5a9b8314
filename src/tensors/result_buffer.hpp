// An array of trivially copyable values, handed whole to the caller (NumPy) at the end
// without a copy. Small buffers come from malloc, zeroed ones from calloc. Large ones are
// a mapping of their own: fresh pages that the system zeroes as they are first touched, so
// the zeros of a mostly-zero result cost nothing to write, offered huge pages as NumPy
// offers them for its own arrays of 4 MiB and more (buffers written whole: from 2 MiB).
// A first touch then faults once per 2 MiB instead of once per 4 KiB, which is most of the
// cost of writing a fresh result; being their own mapping, they leave the heap's pages as
// they were.
#pragma once

#include <sys/mman.h>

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
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          mapped_(std::exchange(other.mapped_, false)) {}
    ResultBuffer& operator=(ResultBuffer&& other) noexcept {
        if (this != &other) {
            free_memory();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            mapped_ = std::exchange(other.mapped_, false);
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
    // Whole huge pages, so that the end of the buffer is not left to small ones.
    static constexpr std::size_t huge_page_bytes = std::size_t{1} << 21;
    // A buffer written whole touches every page, so huge pages pay from the first one on;
    // a zeroed one may be written here and there only, and takes them from 4 MiB, as
    // NumPy does.
    static constexpr std::size_t smallest_mapped_written = huge_page_bytes;
    static constexpr std::size_t smallest_mapped_zeroed = std::size_t{1} << 22;

    static std::size_t mapped_length(std::size_t bytes) {
        return (bytes + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
    }

    ResultBuffer(std::size_t count, bool zero) {
        if (count == 0) return;
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        void* memory = nullptr;
        if (bytes >= (zero ? smallest_mapped_zeroed : smallest_mapped_written)) {
            if (bytes > SIZE_MAX - huge_page_bytes) throw std::bad_alloc();
            memory = ::mmap(nullptr, mapped_length(bytes), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) throw std::bad_alloc();
            mapped_ = true;
#ifdef MADV_HUGEPAGE
            // A hint: without huge pages, nothing changes.
            ::madvise(memory, mapped_length(bytes), MADV_HUGEPAGE);
#endif
        } else {
            memory = zero ? std::calloc(count, sizeof(T)) : std::malloc(bytes);
            if (memory == nullptr) throw std::bad_alloc();
        }
        data_ = static_cast<T*>(memory);
        size_ = count;
    }

    void free_memory() noexcept {
        if (data_ == nullptr) return;
        if (mapped_) {
            ::munmap(data_, mapped_length(size_ * sizeof(T)));
        } else {
            std::free(data_);
        }
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace zolva::tensors
