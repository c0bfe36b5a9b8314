// Ctrl-C during long computations: the checks the core calls between blocks of work.
#pragma once

#include <Python.h>

#include <time.h>

#include <chrono>

#include "common/py_ref.hpp"
#include "parallel/cancellation.hpp"

namespace zolva::binding {

/// Ends a long computation with KeyboardInterrupt (or whatever a signal handler raises);
/// for calls that hold the GIL throughout.
inline const CancellationCheck check_signals = [] {
    if (PyErr_CheckSignals() < 0) throw PythonError{};
};

/// Releases the GIL for its lifetime, so that other Python threads run while the core
/// computes on copies of the arguments; signal_check() takes it back for each check.
/// A thread that takes the GIL back while the interpreter exits is ended there by CPython
/// (pthread_exit): the unwinding that ends it passes through here, and the GIL, never
/// taken, is not taken again.
class GilReleased {
public:
    GilReleased() : state_(PyEval_SaveThread()) {}
    ~GilReleased() noexcept(false) {
        if (!ending_) PyEval_RestoreThread(state_);
    }
    GilReleased(const GilReleased&) = delete;
    GilReleased& operator=(const GilReleased&) = delete;

    /// Must be called on the thread that released the GIL; the core calls it there only.
    /// Taking the GIL back costs more than a small block of work, so the signals are looked
    /// at only once `interval` has passed since the last look.
    CancellationCheck signal_check() {
        return [this, last = coarse_now()]() mutable {
            const auto now = coarse_now();
            if (now - last < interval) return;
            last = now;
            try {
                PyEval_RestoreThread(state_);
            } catch (...) {
                // Only the unwinding that ends the thread leaves it: no C++ exception.
                ending_ = true;
                throw;
            }
            const int failed = PyErr_CheckSignals();
            state_ = PyEval_SaveThread();
            if (failed < 0) throw PythonError{};
        };
    }

private:
    static constexpr std::chrono::milliseconds interval{10};

    /// The monotonic clock at its tick of a few milliseconds, which costs a few
    /// nanoseconds to read where the precise one costs tens.
    static std::chrono::nanoseconds coarse_now() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    PyThreadState* state_;
    bool ending_ = false;
};

}  // namespace zolva::binding
