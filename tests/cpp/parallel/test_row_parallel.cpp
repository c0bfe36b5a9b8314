// Rows spread over kept threads: every row once, from calls one after another and at once,
// and with helpers passed on between callers; the caller's share of the rows kept to it; the
// lowest failure reported; the caller's CPUs kept to; a forked child served, and one forked
// inside a section told so instead of left waiting.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "checks.hpp"
#include "parallel/row_parallel.hpp"

using namespace zolva;
using namespace zolva::testing;

namespace {

/// How often each row of [0, rows) ran in one call on `threads` threads.
std::vector<int> run_counts(std::size_t rows, unsigned threads) {
    std::vector<std::atomic<int>> counts(rows);
    detail::for_each_row(0, rows, threads, nullptr, [&]() -> detail::RowWork {
        return [&](std::size_t row) { counts[row].fetch_add(1); };
    });
    return {counts.begin(), counts.end()};
}

bool each_once(const std::vector<int>& counts) {
    for (int count : counts) {
        if (count != 1) return false;
    }
    return true;
}

void check_every_row_once() {
    for (int call = 0; call < 200; ++call) {
        const std::size_t rows = static_cast<std::size_t>(call % 37) + 1;
        const unsigned threads = 1 + static_cast<unsigned>(call % 6);
        expect(each_once(run_counts(rows, threads)),
               "call " + std::to_string(call) + ": every row once");
    }
}

void check_calls_at_once() {
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t) {
        callers.emplace_back([&, t] {
            for (int call = 0; call < 50; ++call) {
                if (!each_once(run_counts(100 + static_cast<std::size_t>(t), 4))) ++wrong;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    expect(wrong.load() == 0, "calls at once from six threads: every row once in each");
}

/// Sections whose first row, the caller's, is slow: their helpers finish first and other
/// callers take them while the caller still works. The caller then takes back only a job
/// it handed: one of another team's, taken back, would leave that team waiting for good.
void check_helpers_passed_on() {
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&] {
            for (int call = 0; call < 300; ++call) {
                std::vector<std::atomic<int>> counts(4);
                detail::for_each_row(0, 4, 4, nullptr, [&]() -> detail::RowWork {
                    return [&](std::size_t row) {
                        if (row == 0) {
                            const auto until =
                                std::chrono::steady_clock::now() + std::chrono::microseconds(100);
                            while (std::chrono::steady_clock::now() < until) {
                            }
                        }
                        counts[row].fetch_add(1);
                    };
                });
                if (!each_once({counts.begin(), counts.end()})) ++wrong;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    expect(wrong.load() == 0, "helpers passed on between callers: every row once in each");
}

void check_lowest_failure() {
    try {
        detail::for_each_row(0, 500, 4, nullptr, [&]() -> detail::RowWork {
            return [](std::size_t row) {
                if (row % 100 == 37) throw std::runtime_error("row " + std::to_string(row));
            };
        });
        expect(false, "a failing row is reported");
    } catch (const std::runtime_error& error) {
        expect(std::string(error.what()) == "row 37", "the lowest failing row is reported");
    }
}

void check_cancellation() {
    std::atomic<std::size_t> ran{0};
    std::atomic<int> checks{0};
    try {
        detail::for_each_row(
            0, 100000, 4,
            [&] {
                if (++checks > 10) throw std::runtime_error("cancelled");
            },
            [&]() -> detail::RowWork {
                return [&](std::size_t) {
                    ran.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                };
            });
        expect(false, "a cancelled call throws");
    } catch (const std::runtime_error& error) {
        expect(std::string(error.what()) == "cancelled", "the cancellation is what leaves");
    }
    expect(ran.load() < 1000, "the helpers stop soon after the caller is cancelled");
}

/// Which thread ran each row of [0, rows) on `threads` threads; rows on helpers take
/// `helper_row` each, on the caller none.
std::vector<bool> rows_on_caller(std::size_t rows, unsigned threads,
                                 std::chrono::microseconds helper_row) {
    std::vector<std::atomic<int>> counts(rows);
    std::vector<std::atomic<bool>> on_caller(rows);
    const std::thread::id caller = std::this_thread::get_id();
    detail::for_each_row(0, rows, threads, nullptr, [&]() -> detail::RowWork {
        return [&](std::size_t row) {
            counts[row].fetch_add(1);
            const bool is_caller = std::this_thread::get_id() == caller;
            on_caller[row] = is_caller;
            if (!is_caller) std::this_thread::sleep_for(helper_row);
        };
    });
    expect(each_once({counts.begin(), counts.end()}),
           "uneven rows on " + std::to_string(threads) + " threads: every row once");
    return {on_caller.begin(), on_caller.end()};
}

/// A thread's rows lie together: the caller's share, the first rows, stays the caller's
/// while the helpers are busy with theirs (which the caller takes from once it is done),
/// so that what one section writes there the next reads on the same core.
void check_rows_in_shares() {
    const std::vector<bool> on_caller = rows_on_caller(1000, 2, std::chrono::microseconds(20));
    bool first_half = true;
    for (std::size_t row = 0; row < 500; ++row) first_half = first_half && on_caller[row];
    expect(first_half, "the first half of the rows runs on the caller");
    for (unsigned threads : {3u, 5u, 8u}) {
        rows_on_caller(997, threads, std::chrono::microseconds(5));
    }
}

/// The helpers run on the CPUs of the thread that calls, even when earlier calls, made with
/// more CPUs, started them.
void check_caller_cpus() {
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) {
        std::puts("skipped: the caller's CPUs (needs two)");
        return;
    }
    run_counts(64, 4);  // helpers started on every CPU
    int only = 0;
    while (!CPU_ISSET(only, &all)) ++only;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(only, &one);
    sched_setaffinity(0, sizeof one, &one);
    std::vector<std::atomic<int>> cpu_of(64);
    detail::for_each_row(0, 64, 4, nullptr, [&]() -> detail::RowWork {
        return [&](std::size_t row) {
            cpu_of[row] = sched_getcpu();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
    });
    sched_setaffinity(0, sizeof all, &all);
    bool all_on_it = true;
    for (const auto& cpu : cpu_of) all_on_it = all_on_it && cpu.load() == only;
    expect(all_on_it, "every row runs on the caller's one CPU");
}

/// Signals for the process reach its own threads, not the kept ones; a fault's signal
/// still reaches the thread that raised it.
void check_signal_masks() {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> helper_rows{0};
    std::atomic<int> wrong{0};
    detail::for_each_row(0, 64, 4, nullptr, [&]() -> detail::RowWork {
        return [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (std::this_thread::get_id() == caller) return;
            ++helper_rows;
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            if (!sigismember(&mask, SIGINT) || !sigismember(&mask, SIGTERM) ||
                sigismember(&mask, SIGSEGV)) {
                ++wrong;
            }
        };
    });
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    expect(helper_rows.load() > 0 && wrong.load() == 0,
           "kept threads block the process's signals, not a fault's");
    expect(!sigismember(&mask, SIGINT), "the caller's signals stay as they were");
}

void check_forked_child() {
    run_counts(64, 4);  // threads kept in the parent
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) _exit(each_once(run_counts(64, 4)) ? 0 : 1);
    int status = 0;
    expect(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0,
           "a forked child runs rows on threads of its own");
}

/// A fork from the caller's cancellation check while helpers are inside their rows (as a
/// Python signal handler may fork): in the child the section fails with an error at once,
/// instead of waiting for helpers it does not have, and the next section runs whole.
void check_fork_inside_a_section() {
    std::atomic<int> in_row{0};
    pid_t child = -1;
    bool forked = false;
    bool failed_in_child = false;
    const CancellationCheck fork_once = [&] {
        if (forked || in_row.load() < 2) return;
        forked = true;
        child = fork();
    };
    try {
        detail::for_each_row(0, 200, 4, fork_once, [&]() -> detail::RowWork {
            return [&](std::size_t) {
                in_row.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
        });
    } catch (const Error&) {
        failed_in_child = child == 0;
    }
    if (child == 0) {
        const bool whole = each_once(run_counts(64, 4));
        _exit(failed_in_child && whole ? 0 : 1);
    }
    int status = 0;
    bool ended = false;
    for (int wait = 0; wait < 1000 && !ended; ++wait) {
        ended = child > 0 && waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended && child > 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    expect(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0,
           "a child forked inside a section fails that section and runs the next");
}

}  // namespace

int main() {
    check_every_row_once();
    check_calls_at_once();
    check_helpers_passed_on();
    check_lowest_failure();
    check_rows_in_shares();
    check_cancellation();
    check_caller_cpus();
    check_signal_masks();
    check_forked_child();
    check_fork_inside_a_section();
    if (failures == 0) std::puts("rows run once each on kept threads");
    return failures == 0 ? 0 : 1;
}
