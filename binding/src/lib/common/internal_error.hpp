// The InternalError class (a BaseException), and the single exception barrier of every call.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <source_location>
#include <string>

#include "base/error.hpp"
#include "common/py_ref.hpp"

namespace zolva::binding {

/// Sets InternalError(message) (creating the class on first use) and writes a short
/// diagnostic naming the failed check's location to standard error.
void raise_internal_error(const std::string& message, const std::source_location& where);

/// Prints the pending Python error to standard error, clears it and throws
/// zolva::Error(message): for C-API failures that must surface as InternalError.
[[noreturn]] void fail_python_api(const char* message = "Python API call failed",
                                  std::source_location where = std::source_location::current());

/// Runs `body`; turns whatever it throws into a pending Python error and null. The locals
/// of `body` (references, read-only marks) are released before the error is set. The
/// unwinding that ends a thread (pthread_exit) goes on through it.
template <class Body>
PyObject* exception_barrier(Body&& body) {
    try {
        return body();
    } catch (const PythonError&) {
        return nullptr;
    } catch (const zolva::Error& error) {
        raise_internal_error(error.what(), error.where());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        raise_internal_error(error.what(), std::source_location::current());
    } catch (...) {
        // No C++ exception: the unwinding that ends the thread (pthread_exit), which goes on.
        if (!std::current_exception()) throw;
        raise_internal_error("", std::source_location::current());
    }
    return nullptr;
}

}  // namespace zolva::binding
