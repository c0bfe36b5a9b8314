// Times a parallel section whose rows do next to nothing: what handing rows to the kept
// threads and waiting for them costs a call, per section; prints one JSON line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "parallel/row_parallel.hpp"

using namespace zolva;

namespace {

/// Median microseconds per section of `rows` rows on `threads` threads.
double section_microseconds(std::size_t rows, unsigned threads) {
    std::vector<std::atomic<int>> counts(rows);
    const auto section = [&] {
        detail::for_each_row(0, rows, threads, nullptr, [&]() -> detail::RowWork {
            return [&](std::size_t row) { counts[row].fetch_add(1, std::memory_order_relaxed); };
        });
    };
    for (int warm = 0; warm < 200; ++warm) section();
    constexpr int sections = 2000;
    std::vector<double> samples;
    for (int sample = 0; sample < 9; ++sample) {
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < sections; ++s) section();
        samples.push_back(std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - start).count() / sections);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main() {
    const unsigned available = detail::available_threads();
    std::vector<unsigned> thread_counts{2, 4, 8, available};
    std::sort(thread_counts.begin(), thread_counts.end());
    thread_counts.erase(std::unique(thread_counts.begin(), thread_counts.end()),
                        thread_counts.end());
    std::string json = "{\"available_threads\": " + std::to_string(available) +
                       ", \"sections\": [";
    bool first = true;
    for (unsigned threads : thread_counts) {
        if (threads > available) continue;
        for (std::size_t rows : {4, 16, 64}) {
            char entry[160];
            std::snprintf(entry, sizeof entry, "%s{\"threads\": %u, \"rows\": %zu, \"us\": %.2f}",
                          first ? "" : ", ", threads, rows, section_microseconds(rows, threads));
            json += entry;
            first = false;
        }
    }
    json += "]}";
    std::puts(json.c_str());
    return 0;
}
