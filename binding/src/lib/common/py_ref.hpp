// Owning holder of one Python reference, and the signal that a Python error is pending.
#pragma once

#include <Python.h>

#include <utility>

namespace zolva::binding {

/// Owns one strong reference (or none); releases it on destruction.
class PyRef {
public:
    PyRef() noexcept = default;
    /// Takes over a new reference (may be null).
    explicit PyRef(PyObject* owned) noexcept : object_(owned) {}
    /// Adds a reference to a borrowed object.
    static PyRef borrow(PyObject* borrowed) noexcept {
        Py_XINCREF(borrowed);
        return PyRef(borrowed);
    }

    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        if (this != &other) {
            Py_XDECREF(object_);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~PyRef() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    /// Hands the reference to the caller.
    PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    PyObject* object_ = nullptr;
};

/// Thrown when a C-API call failed and the interpreter's error indicator says why.
struct PythonError {};

/// `object` itself, or PythonError when a C-API call returned null.
inline PyRef checked(PyObject* object) {
    if (object == nullptr) throw PythonError{};
    return PyRef(object);
}

}  // namespace zolva::binding
