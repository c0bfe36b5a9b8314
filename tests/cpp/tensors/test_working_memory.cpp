// The memory the tensors work in: storage carved from chunks keeps every copy whole and
// apart whatever the sizes and threads, and mappings given back serve later buffers.
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "checks.hpp"
#include "linalg/matrix.hpp"
#include "tensors/chunked_storage.hpp"
#include "tensors/mapping_cache.hpp"
#include "tensors/result_buffer.hpp"

using namespace zolva;
using namespace zolva::tensors;
using zolva::testing::expect;
using zolva::testing::failures;

namespace {

std::vector<std::uint64_t> numbered(std::size_t count, std::uint64_t first) {
    std::vector<std::uint64_t> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

/// Copies of sizes from none to beyond one chunk, made on several threads at once: each
/// stays what it was and aligned.
void copies_stay_whole() {
    ChunkedStorage storage;
    const std::vector<std::size_t> sizes = {0, 1, 3, 1000, 8191, 600'000, 9, 70'000};
    constexpr unsigned threads = 4;
    std::vector<std::vector<std::span<const std::uint64_t>>> copies(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (std::size_t size : sizes) {
                    const std::vector<std::uint64_t> values = numbered(size, 1'000'000 * t + size);
                    copies[t].push_back(storage.copy(std::span<const std::uint64_t>(values)));
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (unsigned t = 0; t < threads; ++t) {
        for (std::size_t c = 0; c < copies[t].size(); ++c) {
            const std::size_t size = sizes[c % sizes.size()];
            const std::span<const std::uint64_t> copy = copies[t][c];
            const std::vector<std::uint64_t> expected = numbered(size, 1'000'000 * t + size);
            expect(copy.size() == size &&
                       std::equal(copy.begin(), copy.end(), expected.begin()),
                   "copy " + std::to_string(c) + " of thread " + std::to_string(t));
            expect(reinterpret_cast<std::uintptr_t>(copy.data()) % alignof(std::max_align_t) == 0,
                   "alignment of copy " + std::to_string(c));
        }
    }
    storage.clear();
    const std::vector<std::uint64_t> again = numbered(5, 42);
    const std::span<const std::uint64_t> copy = storage.copy(std::span<const std::uint64_t>(again));
    expect(std::equal(copy.begin(), copy.end(), again.begin()), "a copy after clear()");
}

/// A matrix made in the storage keeps its entries there when moved into a matrix bound to
/// it, and a copy of it lives on after the storage is gone.
void matrices_in_storage() {
    ComplexMatrix copy;
    {
        ChunkedStorage storage(4 * 4 * sizeof(Complex));
        ComplexMatrix bound(&storage);
        ComplexMatrix made(4, 4, StorageOrder::row_major, &storage);
        made(1, 2) = {3.0, -1.0};
        const Complex* entries = made.data();
        bound = std::move(made);
        expect(bound.data() == entries && bound(1, 2) == Complex(3.0, -1.0),
               "a matrix moved into one bound to the same storage keeps its entries");
        copy = bound;
    }
    expect(copy.rows() == 4 && copy(1, 2) == Complex(3.0, -1.0) && copy(0, 0) == Complex{},
           "a copy outlives the storage");
}

/// A mapping given back serves the next buffer of its length, the latest first; one of
/// another length is not handed out for it.
void mappings_are_reused() {
    const std::size_t length = mapping::length_for(3 * mapping::huge_page_bytes - 5);
    expect(length == 3 * mapping::huge_page_bytes, "lengths are whole huge pages");
    void* first = mapping::map_any(length);
    void* second = mapping::map_any(length);
    std::memset(first, 1, length);
    std::memset(second, 2, length);
    mapping::give_back(first, length);
    mapping::give_back(second, length);
    void* other = mapping::map_any(length + mapping::huge_page_bytes);
    expect(other != first && other != second, "a kept mapping of another length stays kept");
    void* latest = mapping::map_any(length);
    void* earlier = mapping::map_any(length);
    expect(latest == second && earlier == first, "kept mappings come back, the latest first");
    mapping::give_back(other, length + mapping::huge_page_bytes);
    mapping::give_back(latest, length);
    mapping::give_back(earlier, length);

    // A buffer asked zeroed is zeros even where a kept mapping of its length holds data.
    auto zeroed = ResultBuffer<std::uint64_t>::zeroed(length / sizeof(std::uint64_t));
    bool all_zero = true;
    for (std::size_t i = 0; i < zeroed.size(); ++i) all_zero = all_zero && zeroed[i] == 0;
    expect(all_zero, "a zeroed result buffer is zeros");
}

}  // namespace

int main() {
    copies_stay_whole();
    matrices_in_storage();
    mappings_are_reused();
    if (failures == 0) std::puts("working memory keeps every copy whole and reuses mappings");
    return failures == 0 ? 0 : 1;
}
