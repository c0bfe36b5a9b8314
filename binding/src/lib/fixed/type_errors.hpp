// The TypeError raised when an argument is not of the kind a conversion expects.
#pragma once

#include <Python.h>

namespace zolva::binding {

/// Raises TypeError("'<qualname of type(object)>' object cannot be converted to
/// '<target>'") and throws PythonError.
[[noreturn]] void fail_conversion(PyObject* object, const char* target);

}  // namespace zolva::binding
