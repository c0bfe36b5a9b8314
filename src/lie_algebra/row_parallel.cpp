/*
 * Hands out rows from a shared atomic counter to the calling thread and its helpers; each thread
 * makes its own work object once, then takes rows until none is left. A failing row is recorded
 * rather than thrown, and its exception leaves on the calling thread after the helpers have
 * finished; a cancellation takes precedence over it. Pair rows go through up to two such passes,
 * one after the other. OpenBLAS is held to one thread while a pass uses several.
 */
#include "lie_algebra/row_parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "lie_algebra/worker_pool.hpp"

// OpenBLAS runs its own threads inside each call; while rows run on threads of ours, or
// where results must not depend on the thread count, each call runs on its caller's
// thread alone.
extern "C" void openblas_set_num_threads(int threads);
extern "C" int openblas_get_num_threads();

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
            // Relaxed order is enough: a thread that reads the old value merely runs a higher row,
            // whose failure the comparison under the mutex then discards.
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

std::mutex blas_threads_mutex;
int blas_threads_holders = 0;
int blas_threads_saved = 0;

}  // namespace

SingleThreadedBlas::SingleThreadedBlas() {
    std::lock_guard<std::mutex> lock(blas_threads_mutex);
    // Only the first holder saves the count; an overlapping second one would read the 1 set here,
    // and the last to leave would restore that instead.
    if (blas_threads_holders++ == 0) {
        blas_threads_saved = openblas_get_num_threads();
        openblas_set_num_threads(1);
    }
}

SingleThreadedBlas::~SingleThreadedBlas() {
    std::lock_guard<std::mutex> lock(blas_threads_mutex);
    if (--blas_threads_holders == 0) openblas_set_num_threads(blas_threads_saved);
}

unsigned available_threads() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

void for_each_row(std::size_t start, std::size_t stop, unsigned threads,
                  const CancellationCheck& check_cancelled,
                  const std::function<RowWork()>& make_work) {
    if (start >= stop) return;
    const std::size_t rows = stop - start;
    // No more threads than rows, and at most 256: 8 threads for 3 rows give 3, and 0 threads give
    // 1.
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

    SingleThreadedBlas blas_threads;
    std::atomic<std::size_t> next{start};
    std::atomic<bool> cancelled{false};
    FirstFailure failure;
    auto run = [&](bool caller) {
        RowWork work;
        try {
            work = make_work();
        } catch (...) {
            // Without its work object this thread can take no row. Charging the failure to the
            // first row makes the others stop at their next row past it.
            failure.record(start, std::current_exception());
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
            const std::size_t row = next.fetch_add(1);
            // Rows are handed out in ascending order, so once one is skipped all later ones would
            // be too. Rows below a failure were taken earlier and still run to their end, so one
            // of them may yet lower the reported row.
            if (row >= stop || failure.skip(row)) return;
            try {
                work(row);
            } catch (...) {
                failure.record(row, std::current_exception());
            }
        }
    };

    std::exception_ptr cancellation;
    {
        // Declared before the team, and so destroyed after it.
        const std::function<void()> helper_job = [&] { run(false); };
        HelperTeam helpers;  // waits for them as it goes
        try {
            for (unsigned t = 1; t < count; ++t) helpers.start(helper_job);
            run(true);
        } catch (...) {
            // No thread could be started, or the caller was cancelled: stop the others.
            cancelled.store(true);
            // Held back until the block has ended and the team is gone, since the helpers use
            // next, failure and the other locals by reference.
            cancellation = std::current_exception();
        }
    }
    if (cancellation) std::rethrow_exception(cancellation);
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
    // With start = 4, stop = 6 and columns = 10, rows 0 to 3 first get columns 4 and 5, then rows
    // 4 and 5 get columns 0 to 9. An exception from the first pass keeps the second from starting.
    if (rows_below_first && start < stop) {
        for_each_row(0, start, threads, check_cancelled, [&] { return work_on(start, stop); });
    }
    for_each_row(start, stop, threads, check_cancelled, [&] { return work_on(0, columns); });
}

}  // namespace zolva::detail
