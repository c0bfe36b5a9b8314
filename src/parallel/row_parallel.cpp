#include "parallel/row_parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "parallel/worker_pool.hpp"

namespace zolva::detail {

namespace {

/// The lowest failing row and its exception.
class FirstFailure {
public:
    void record(std::size_t row, std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (row < row_) {
            row_ = row;
            error_ = std::move(error);
            stop_after_.store(row, std::memory_order_relaxed);
        }
    }
    /// Rows beyond a failed one need not run: the lower failure is reported.
    bool skip(std::size_t row) const { return row > stop_after_.load(std::memory_order_relaxed); }
    void rethrow() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::mutex mutex_;
    std::size_t row_ = std::numeric_limits<std::size_t>::max();
    std::exception_ptr error_;
    std::atomic<std::size_t> stop_after_{std::numeric_limits<std::size_t>::max()};
};

/// The rows of a parallel section, a contiguous share for each thread. A thread takes its
/// own share from the front and, once that is done, the back half of what another share
/// has left, which becomes its own: each thread's rows stay in a few ascending runs.
/// Consecutive sections over the same rows then give each share to the same thread (the
/// caller's is the first), which reads on its own core what it wrote there in the section
/// before: a line passed between cores costs far more than one read where it was written.
class RowShares {
public:
    /// Rows [start, start + rows), rows below 2^32: one atomic word holds a share's ends.
    RowShares(std::size_t start, std::size_t rows, unsigned threads)
        : start_(start), count_(threads), shares_(std::make_unique<Share[]>(threads)) {
        for (unsigned s = 0; s < threads; ++s) {
            shares_[s].ends.store(pack(rows * s / threads, rows * (s + 1) / threads),
                                  std::memory_order_relaxed);
        }
    }

    /// The next row for the thread of share `own`: false when no share has rows left.
    bool next(unsigned own, std::size_t& row) {
        Share& mine = shares_[own];
        std::uint64_t ends = mine.ends.load(std::memory_order_relaxed);
        while (front(ends) < back(ends)) {
            if (mine.ends.compare_exchange_weak(ends, pack(front(ends) + 1, back(ends)),
                                                std::memory_order_relaxed)) {
                row = start_ + front(ends);
                return true;
            }
        }
        for (unsigned step = 1; step < count_; ++step) {
            Share& other = shares_[(own + step) % count_];
            ends = other.ends.load(std::memory_order_relaxed);
            while (front(ends) < back(ends)) {
                const std::uint64_t middle = front(ends) + (back(ends) - front(ends)) / 2;
                if (other.ends.compare_exchange_weak(ends, pack(front(ends), middle),
                                                     std::memory_order_relaxed)) {
                    // Only this thread refills its share, and only while it is empty,
                    // when no other thread changes it.
                    mine.ends.store(pack(middle + 1, back(ends)), std::memory_order_relaxed);
                    row = start_ + middle;
                    return true;
                }
            }
        }
        return false;
    }

private:
    struct alignas(64) Share {
        std::atomic<std::uint64_t> ends{0};  // rows [front, back) are left
    };

    static std::uint64_t pack(std::uint64_t front, std::uint64_t back) {
        return front | back << 32;
    }
    static std::uint64_t front(std::uint64_t ends) { return ends & 0xffffffffu; }
    static std::uint64_t back(std::uint64_t ends) { return ends >> 32; }

    std::size_t start_;
    unsigned count_;
    std::unique_ptr<Share[]> shares_;
};

/// The most rows RowShares takes at once.
constexpr std::size_t most_shared_rows = std::numeric_limits<std::uint32_t>::max();

}  // namespace

unsigned available_threads() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void for_each_row(std::size_t start, std::size_t stop, unsigned threads,
                  const CancellationCheck& check_cancelled,
                  const std::function<RowWork()>& make_work) {
    if (start >= stop) return;
    const std::size_t rows = stop - start;
    const unsigned count =
        static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, std::min<std::size_t>(rows, 256)));
    if (count == 1) {
        const RowWork work = make_work();
        for (std::size_t row = start; row < stop; ++row) {
            if (check_cancelled) check_cancelled();
            work(row);
        }
        return;
    }

    if (rows > most_shared_rows) {
        // In parts, one after another: a failure or a cancellation in one ends the call
        // before the later rows, as it would among them.
        for (std::size_t part = start; part < stop;) {
            const std::size_t part_stop = part + std::min(most_shared_rows, stop - part);
            for_each_row(part, part_stop, threads, check_cancelled, make_work);
            part = part_stop;
        }
        return;
    }

    RowShares shares(start, rows, count);
    std::atomic<bool> cancelled{false};
    FirstFailure failure;
    // An exception that is no C++ one (std::current_exception is empty) is the unwinding
    // that ends the thread (pthread_exit, as CPython ends a daemon thread at exit): it
    // must go on, and the other threads stop.
    auto run = [&](unsigned share) {
        const bool caller = share == 0;
        RowWork work;
        try {
            work = make_work();
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            if (!error) {
                cancelled.store(true);
                throw;
            }
            failure.record(start, std::move(error));
            return;
        }
        for (;;) {
            if (caller && check_cancelled) {
                try {
                    check_cancelled();
                } catch (...) {
                    cancelled.store(true);
                    throw;
                }
            }
            if (cancelled.load(std::memory_order_relaxed)) return;
            std::size_t row = 0;
            if (!shares.next(share, row)) return;
            if (failure.skip(row)) continue;
            try {
                work(row);
            } catch (...) {
                std::exception_ptr error = std::current_exception();
                if (!error) {
                    cancelled.store(true);
                    throw;
                }
                failure.record(row, std::move(error));
            }
        }
    };

    std::exception_ptr cancellation;
    bool forked = false;
    unsigned started = 0;
    {
        // Helper t takes share t: the same share, section after section, goes to the
        // t-th helper started.
        std::vector<std::function<void()>> helper_jobs;
        helper_jobs.reserve(count - 1);
        for (unsigned t = 1; t < count; ++t) helper_jobs.emplace_back([&run, t] { run(t); });
        HelperTeam helpers;  // waits for them as it goes
        try {
            // Where no thread can be had (a limit on processes or memory), the threads
            // started so far, the caller at least, take the other shares' rows.
            for (const std::function<void()>& job : helper_jobs) {
                if (!helpers.start(job)) break;
                ++started;
            }
            run(0);
        } catch (...) {
            // The caller was cancelled, or its thread is being ended: stop the others.
            cancelled.store(true);
            cancellation = std::current_exception();
            if (!cancellation) throw;
        }
        forked = started > 0 && helpers.forked();
    }
    if (cancellation) std::rethrow_exception(cancellation);
    if (forked) {
        // A signal handler forked during the section: the rows its helpers had begun
        // were never finished here.
        throw Error("the process was forked during this call, whose helper threads stayed "
                    "in the parent: the call cannot be finished in the child; call again");
    }
    failure.rethrow();
}

void for_each_pair_row(std::size_t start, std::size_t stop, std::size_t columns,
                       bool rows_below_first, unsigned threads,
                       const CancellationCheck& check_cancelled,
                       const PairRowWorkFactory& make_work,
                       const std::function<void(std::size_t row)>& row_done) {
    const auto work_on = [&](std::size_t from, std::size_t to) -> RowWork {
        RowWork work = make_work(from, to);
        if (!row_done) return work;
        return [&row_done, work = std::move(work)](std::size_t row) {
            work(row);
            row_done(row);
        };
    };
    if (rows_below_first && start < stop) {
        for_each_row(0, start, threads, check_cancelled, [&] { return work_on(start, stop); });
    }
    for_each_row(start, stop, threads, check_cancelled, [&] { return work_on(0, columns); });
}

}  // namespace zolva::detail
