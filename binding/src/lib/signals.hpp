// Ctrl-C during long computations: the checks the core calls between blocks of work.
#pragma once

#include <Python.h>

#include "lie_algebra/cancellation.hpp"
#include "py_ref.hpp"

namespace zolva::binding {

/// Ends a long computation with KeyboardInterrupt (or whatever a signal handler raises);
/// for calls that hold the GIL throughout.
inline const CancellationCheck check_signals = [] {
    if (PyErr_CheckSignals() < 0) throw PythonError{};
};

/// Releases the GIL for its lifetime, so that other Python threads run while the core
/// computes on copies of the arguments; signal_check() takes it back for each check.
class GilReleased {
public:
    GilReleased() : state_(PyEval_SaveThread()) {}
    ~GilReleased() { PyEval_RestoreThread(state_); }
    GilReleased(const GilReleased&) = delete;
    GilReleased& operator=(const GilReleased&) = delete;

    /// Must be called on the thread that released the GIL; the core calls it there only.
    CancellationCheck signal_check() {
        return [this] {
            PyEval_RestoreThread(state_);
            const int failed = PyErr_CheckSignals();
            state_ = PyEval_SaveThread();
            if (failed < 0) throw PythonError{};
        };
    }

private:
    PyThreadState* state_;
};

}  // namespace zolva::binding
