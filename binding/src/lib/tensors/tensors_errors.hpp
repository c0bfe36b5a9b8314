// The exception barrier of zolva.tensors: every failure becomes an ordinary Python
// exception (never InternalError, which belongs to the fixed interface).
#pragma once

#include <Python.h>

#include <exception>
#include <new>

#include "base/allocation.hpp"
#include "common/py_ref.hpp"
#include "tensors/structure_tensors.hpp"

namespace zolva::binding {

/// Runs `body`; a pending Python error (TypeError, ValueError, KeyboardInterrupt, ...)
/// passes, InvalidInput becomes ValueError and std::bad_alloc MemoryError (with the bytes
/// and the way out, where an OutOfMemory says them). Anything else is a fault of zolva's
/// own: RuntimeError. The unwinding that ends a thread (pthread_exit) goes on through it.
template <class Body>
PyObject* tensors_barrier(Body&& body) {
    try {
        return body();
    } catch (const PythonError&) {
        return nullptr;
    } catch (const tensors::InvalidInput& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const OutOfMemory& error) {
        PyErr_SetString(PyExc_MemoryError, error.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_Format(PyExc_RuntimeError, "zolva.tensors failed unexpectedly: %s", error.what());
    } catch (...) {
        // No C++ exception: the unwinding that ends the thread (pthread_exit), which goes on.
        if (!std::current_exception()) throw;
        PyErr_SetString(PyExc_RuntimeError, "zolva.tensors failed unexpectedly");
    }
    return nullptr;
}

/// Raises `type` with the formatted message and throws PythonError.
template <class... Args>
[[noreturn]] void raise_error(PyObject* type, const char* format, Args... args) {
    PyErr_Format(type, format, args...);
    throw PythonError{};
}

}  // namespace zolva::binding
