// Attribute and keyword names as interned str objects, made once for the process.
#pragma once

#include <Python.h>

#include "common/py_ref.hpp"

namespace zolva::binding {

/// A name made into a str on first use and kept. A fresh str per lookup would be held by
/// CPython's type-attribute cache until some other lookup evicts it, so the memory a call
/// leaves behind would drift from call to call.
class InternedName {
public:
    explicit constexpr InternedName(const char* text) noexcept : text_(text) {}

    /// Borrowed; PythonError when the str cannot be made.
    PyObject* get() {
        if (object_ == nullptr) object_ = PyUnicode_InternFromString(text_);
        if (object_ == nullptr) throw PythonError{};
        return object_;
    }

private:
    const char* text_;
    PyObject* object_ = nullptr;
};

}  // namespace zolva::binding
