#include "parallel/worker_pool.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

namespace zolva::detail {

/// A kept thread: it waits for a job, runs it, becomes idle, and waits again. Its state
/// moves idle → reserved (by the team taking it) → handed → running → idle, or handed →
/// idle where the team takes the job back before it began. Each job handed has a ticket,
/// one more than the one before, held with the state in one word: a team changes only the
/// state of its own job. Never destroyed, so that a team may wait on it, and it may signal,
/// without a question of lifetime.
struct alignas(64) KeptThread {
    enum State : std::uint64_t { idle, reserved, handed, running };

    static std::uint64_t word(std::uint32_t ticket, State state) {
        return std::uint64_t{ticket} << 2 | state;
    }
    static State state_of(std::uint64_t word) { return static_cast<State>(word & 3); }
    static std::uint32_t ticket_of(std::uint64_t word) {
        return static_cast<std::uint32_t>(word >> 2);
    }

    std::atomic<std::uint64_t> state{word(0, reserved)};
    /// The ticket of the last job it finished: a team waits for its own.
    std::atomic<std::uint32_t> done{0};
    // Written by the team while reserved, read by the thread once handed.
    const std::function<void()>* job = nullptr;
    const cpu_set_t* cpus = nullptr;
    // For sleeping only: a handing made under the mutex cannot be missed.
    std::mutex mutex;
    std::condition_variable wake;
    // The thread's own.
    cpu_set_t own_cpus;
    bool own_cpus_known = false;
};

namespace {

/// After a job, a thread watches for the next one this long before it sleeps, and a team
/// watches this long for its helpers to finish: a call's parallel sections follow one
/// another closely, and a sleeping CPU of a virtual machine may take a hundred microseconds
/// and more to wake.
constexpr auto active_wait = std::chrono::microseconds(500);

/// The most threads kept; a team that finds none idle beyond them does with fewer helpers.
constexpr std::size_t most_kept_threads = 4096;

/// Every kept thread, in the order started. A team takes the first idle ones, so that
/// section after section the same shares go to the same threads. Appended to under the
/// mutex, read without it.
struct KeptThreads {
    std::mutex mutex;
    std::array<std::atomic<KeptThread*>, most_kept_threads> threads{};
    std::atomic<std::size_t> count{0};
};

// Never destroyed, and neither are the threads: a call may still run while the process
// exits and destroys its static objects.
KeptThreads& kept() {
    static KeptThreads* threads = new KeptThreads();
    return *threads;
}

// A child process has none of its parent's threads: it starts again with none kept.
void lock_for_fork() { kept().mutex.lock(); }
void unlock_in_parent() { kept().mutex.unlock(); }
void forget_in_child() {
    kept().count.store(0, std::memory_order_relaxed);
    kept().mutex.unlock();
}
const int fork_handlers = pthread_atfork(lock_for_fork, unlock_in_parent, forget_in_child);

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

/// Whether ticket `done` is `ticket` or later; tickets wrap around.
bool reached(std::uint32_t done, std::uint32_t ticket) {
    return static_cast<std::int32_t>(done - ticket) >= 0;
}

void follow_cpus(KeptThread& thread, const cpu_set_t* cpus) {
    if (cpus == nullptr) return;
    if (thread.own_cpus_known && CPU_EQUAL(&thread.own_cpus, cpus)) return;
    // Where it fails, the thread keeps the CPUs it has: only its speed depends on them.
    thread.own_cpus_known = sched_setaffinity(0, sizeof *cpus, cpus) == 0;
    if (thread.own_cpus_known) thread.own_cpus = *cpus;
}

bool is_handed(const KeptThread& thread) {
    return KeptThread::state_of(thread.state.load(std::memory_order_acquire)) ==
           KeptThread::handed;
}

void serve(KeptThread* thread) {
    thread->own_cpus_known =
        sched_getaffinity(0, sizeof thread->own_cpus, &thread->own_cpus) == 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + active_wait;
        while (!is_handed(*thread) && std::chrono::steady_clock::now() < until) {
            pause_briefly();
        }
        if (!is_handed(*thread)) {
            std::unique_lock<std::mutex> lock(thread->mutex);
            thread->wake.wait(lock, [thread] { return is_handed(*thread); });
        }
        // The team may have taken the job back in the meantime.
        std::uint64_t handed = thread->state.load(std::memory_order_acquire);
        if (KeptThread::state_of(handed) != KeptThread::handed) continue;
        const std::uint32_t ticket = KeptThread::ticket_of(handed);
        if (!thread->state.compare_exchange_strong(
                handed, KeptThread::word(ticket, KeptThread::running),
                std::memory_order_acquire)) {
            continue;
        }
        const std::function<void()>& job = *thread->job;
        follow_cpus(*thread, thread->cpus);
        job();
        // Idle again before the team learns it is done, so that a call right after this
        // one finds it instead of starting another thread.
        thread->state.store(KeptThread::word(ticket, KeptThread::idle),
                            std::memory_order_release);
        thread->done.store(ticket, std::memory_order_release);
        thread->done.notify_all();
    }
}

/// A kept thread reserved for the caller: the first idle one, else a new one; none where
/// as many as may be kept are busy.
KeptThread* take_thread() {
    KeptThreads& all = kept();
    const std::size_t count = all.count.load(std::memory_order_acquire);
    for (std::size_t t = 0; t < count; ++t) {
        KeptThread* thread = all.threads[t].load(std::memory_order_acquire);
        std::uint64_t idle = thread->state.load(std::memory_order_relaxed);
        if (KeptThread::state_of(idle) == KeptThread::idle &&
            thread->state.compare_exchange_strong(
                idle, KeptThread::word(KeptThread::ticket_of(idle), KeptThread::reserved),
                std::memory_order_acquire)) {
            return thread;
        }
    }
    std::lock_guard<std::mutex> lock(all.mutex);
    const std::size_t slot = all.count.load(std::memory_order_relaxed);
    if (slot == most_kept_threads) return nullptr;
    auto* thread = new KeptThread();  // reserved
    // Signals meant for the process go to its own threads: a kept thread starts with them
    // blocked (those a fault raises stay open: blocked, they would end the process).
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    try {
        std::thread(serve, thread).detach();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        delete thread;
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    all.threads[slot].store(thread, std::memory_order_release);
    all.count.store(slot + 1, std::memory_order_release);
    return thread;
}

}  // namespace

HelperTeam::HelperTeam()
    : cpus_known_(sched_getaffinity(0, sizeof cpus_, &cpus_) == 0), process_(getpid()) {
    static_cast<void>(fork_handlers);
}

bool HelperTeam::forked() const { return getpid() != process_; }

HelperTeam::~HelperTeam() {
    // In a forked child the helpers are gone, and with them what they would signal.
    if (forked()) return;
    const auto until = std::chrono::steady_clock::now() + active_wait;
    for (const Started& started : started_) {
        KeptThread& thread = *started.thread;
        // Handed over and not begun: taken back (the caller has done its rows).
        std::uint64_t handed = KeptThread::word(started.ticket, KeptThread::handed);
        if (thread.state.compare_exchange_strong(
                handed, KeptThread::word(started.ticket, KeptThread::idle),
                std::memory_order_acq_rel)) {
            continue;
        }
        std::uint32_t done = thread.done.load(std::memory_order_acquire);
        while (!reached(done, started.ticket) && std::chrono::steady_clock::now() < until) {
            pause_briefly();
            done = thread.done.load(std::memory_order_acquire);
        }
        while (!reached(done, started.ticket)) {
            thread.done.wait(done, std::memory_order_acquire);
            done = thread.done.load(std::memory_order_acquire);
        }
    }
}

bool HelperTeam::start(const std::function<void()>& job) {
    started_.reserve(started_.size() + 1);
    KeptThread* thread = nullptr;
    try {
        thread = take_thread();
    } catch (const std::system_error&) {
        return false;
    }
    if (thread == nullptr) return false;
    const std::uint32_t ticket =
        KeptThread::ticket_of(thread->state.load(std::memory_order_relaxed)) + 1;
    thread->job = &job;
    thread->cpus = cpus_known_ ? &cpus_ : nullptr;
    started_.push_back({thread, ticket});
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->state.store(KeptThread::word(ticket, KeptThread::handed),
                            std::memory_order_release);
    }
    thread->wake.notify_one();
    return true;
}

}  // namespace zolva::detail
