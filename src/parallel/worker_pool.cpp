#include "parallel/worker_pool.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace zolva::detail {

/// A kept thread: it waits for a job, runs it, goes back to the idle ones, and waits again.
struct KeptThread {
    enum class State { idle, handed, running };

    std::mutex mutex;
    std::condition_variable wake;
    // Changed under the mutex; read without it while the thread waits actively.
    std::atomic<State> state{State::idle};
    const std::function<void()>* job = nullptr;  // while handed or running
    HelperTeam* team = nullptr;
    const cpu_set_t* cpus = nullptr;
    cpu_set_t own_cpus;
    bool own_cpus_known = false;
};

namespace {

/// After a job, a thread watches for the next one this long before it sleeps: a call's
/// parallel sections follow one another closely, and a sleeping CPU of a virtual machine
/// may take a hundred microseconds and more to wake.
constexpr auto active_wait = std::chrono::microseconds(500);

struct IdleThreads {
    std::mutex mutex;
    std::vector<KeptThread*> threads;
};

// Never destroyed, and neither are the threads: a call may still run while the process
// exits and destroys its static objects.
IdleThreads& idle() {
    static IdleThreads* threads = new IdleThreads();
    return *threads;
}

void make_idle(KeptThread* thread) {
    std::lock_guard<std::mutex> lock(idle().mutex);
    idle().threads.push_back(thread);
}

// A child process has none of its parent's threads: it starts again with none kept.
void lock_for_fork() { idle().mutex.lock(); }
void unlock_in_parent() { idle().mutex.unlock(); }
void forget_in_child() {
    idle().threads.clear();
    idle().mutex.unlock();
}
const int fork_handlers = pthread_atfork(lock_for_fork, unlock_in_parent, forget_in_child);

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void follow_cpus(KeptThread& thread, const cpu_set_t* cpus) {
    if (cpus == nullptr) return;
    if (thread.own_cpus_known && CPU_EQUAL(&thread.own_cpus, cpus)) return;
    // Where it fails, the thread keeps the CPUs it has: only its speed depends on them.
    thread.own_cpus_known = sched_setaffinity(0, sizeof *cpus, cpus) == 0;
    if (thread.own_cpus_known) thread.own_cpus = *cpus;
}

void serve(KeptThread* thread) {
    thread->own_cpus_known =
        sched_getaffinity(0, sizeof thread->own_cpus, &thread->own_cpus) == 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + active_wait;
        while (thread->state.load(std::memory_order_acquire) != KeptThread::State::handed &&
               std::chrono::steady_clock::now() < until) {
            pause_briefly();
        }
        std::unique_lock<std::mutex> lock(thread->mutex);
        thread->wake.wait(lock, [thread] {
            return thread->state.load(std::memory_order_relaxed) == KeptThread::State::handed;
        });
        thread->state.store(KeptThread::State::running, std::memory_order_relaxed);
        const std::function<void()>& job = *thread->job;
        HelperTeam& team = *thread->team;
        const cpu_set_t* cpus = thread->cpus;
        lock.unlock();
        follow_cpus(*thread, cpus);
        job();
        {
            std::lock_guard<std::mutex> done_lock(thread->mutex);
            thread->state.store(KeptThread::State::idle, std::memory_order_relaxed);
        }
        // Idle again before the team learns it is done, so that a call right after this
        // one finds it instead of starting another thread.
        make_idle(thread);
        team.finished();
    }
}

KeptThread* take_thread() {
    {
        std::lock_guard<std::mutex> lock(idle().mutex);
        if (!idle().threads.empty()) {
            KeptThread* thread = idle().threads.back();
            idle().threads.pop_back();
            return thread;
        }
    }
    auto* thread = new KeptThread();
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
    return thread;
}

}  // namespace

HelperTeam::HelperTeam()
    : cpus_known_(sched_getaffinity(0, sizeof cpus_, &cpus_) == 0), process_(getpid()) {
    static_cast<void>(fork_handlers);
}

bool HelperTeam::forked() const { return getpid() != process_; }

HelperTeam::~HelperTeam() {
    // In a forked child the helpers' locks may have been held by threads that are gone.
    if (forked()) return;
    for (KeptThread* thread : started_) {
        bool taken_back = false;
        {
            std::lock_guard<std::mutex> lock(thread->mutex);
            // Handed over by this team and not begun (it may have begun this team's job
            // and taken another's since).
            if (thread->state.load(std::memory_order_relaxed) == KeptThread::State::handed &&
                thread->team == this) {
                thread->state.store(KeptThread::State::idle, std::memory_order_relaxed);
                taken_back = true;
            }
        }
        if (taken_back) {
            make_idle(thread);
            finished();
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
}

bool HelperTeam::start(const std::function<void()>& job) {
    started_.reserve(started_.size() + 1);
    KeptThread* thread = nullptr;
    try {
        thread = take_thread();
    } catch (const std::system_error&) {
        return false;
    }
    started_.push_back(thread);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        thread->job = &job;
        thread->team = this;
        thread->cpus = cpus_known_ ? &cpus_ : nullptr;
        thread->state.store(KeptThread::State::handed, std::memory_order_release);
    }
    thread->wake.notify_one();
    return true;
}

void HelperTeam::finished() {
    // Notified under the lock: the team may be destroyed as soon as it is released.
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0) done_.notify_all();
}

}  // namespace zolva::detail
