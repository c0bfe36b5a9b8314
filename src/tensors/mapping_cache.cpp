#include "tensors/mapping_cache.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <new>

#include "base/allocation.hpp"

namespace zolva::tensors::mapping {

namespace {

struct Kept {
    void* memory;
    std::size_t length;
};

struct KeptMappings {
    std::mutex mutex;
    std::deque<Kept> oldest_first;
    std::size_t bytes = 0;
};

// Never destroyed: a result may be freed, or a thread still compute, while the process
// exits and destroys its static objects.
KeptMappings& kept() {
    static KeptMappings* const mappings = new KeptMappings;
    return *mappings;
}

// A fork while another thread holds the lock would leave the child's copy locked for
// good: the lock is taken across fork.
void lock_for_fork() { kept().mutex.lock(); }
void unlock_after_fork() { kept().mutex.unlock(); }
const int fork_handlers = pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork);

void* map_new(std::size_t length) {
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
    if (memory == MAP_FAILED) throw refused(static_cast<double>(length));
#ifdef MADV_HUGEPAGE
    // A hint: without huge pages, nothing changes.
    ::madvise(memory, length, MADV_HUGEPAGE);
#endif
    return memory;
}

/// A kept mapping of `length`, or none; the most recently kept first: its pages are the
/// likeliest to be in cache.
void* take_kept(std::size_t length) {
    KeptMappings& mappings = kept();
    std::lock_guard<std::mutex> lock(mappings.mutex);
    auto& list = mappings.oldest_first;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->length != length) continue;
        void* memory = it->memory;
        list.erase(std::next(it).base());
        mappings.bytes -= length;
        return memory;
    }
    return nullptr;
}

}  // namespace

std::size_t length_for(std::size_t bytes) {
    if (bytes > SIZE_MAX - huge_page_bytes) throw refused(static_cast<double>(bytes));
    return (bytes + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
}

void* map_zeroed(std::size_t length, std::size_t bytes) {
    if (void* memory = take_kept(length)) return std::memset(memory, 0, bytes);
    return map_new(length);
}

void* map_any(std::size_t length) {
    if (void* memory = take_kept(length)) return memory;
    return map_new(length);
}

void give_back(void* memory, std::size_t length) noexcept {
    if (length <= kept_bytes_limit) {
        KeptMappings& mappings = kept();
        std::lock_guard<std::mutex> lock(mappings.mutex);
        auto& list = mappings.oldest_first;
        while (mappings.bytes + length > kept_bytes_limit) {
            ::munmap(list.front().memory, list.front().length);
            mappings.bytes -= list.front().length;
            list.pop_front();
        }
        try {
            list.push_back({memory, length});
            mappings.bytes += length;
            return;
        } catch (...) {
            // No room to note it: unmapped instead.
        }
    }
    ::munmap(memory, length);
}

}  // namespace zolva::tensors::mapping
