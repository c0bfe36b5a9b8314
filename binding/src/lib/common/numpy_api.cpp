#define ZOLVA_NUMPY_API_OWNER
#include "common/numpy_api.hpp"

#include "base/error.hpp"
#include "common/internal_error.hpp"
#include "common/py_ref.hpp"

namespace zolva::binding {

namespace {

/// The extension module that carries the table: numpy._core on NumPy 2, numpy.core on 1.x.
/// Importing numpy.core on NumPy 2 would warn, so it is only the fallback.
PyObject* import_multiarray() {
    PyObject* module = PyImport_ImportModule("numpy._core._multiarray_umath");
    if (module == nullptr && PyErr_ExceptionMatches(PyExc_ModuleNotFoundError)) {
        PyErr_Clear();
        module = PyImport_ImportModule("numpy.core._multiarray_umath");
    }
    return module;
}

}  // namespace

void require_numpy_api() {
    if (PyArray_API != nullptr) return;
    if (PyRef module{import_multiarray()}; !module) {
        fail_python_api("Failed to import numpy module");
    }
    // NumPy's own loader: takes the capsule and checks ABI and API versions.
    if (_import_array() < 0) {
        PyArray_API = nullptr;  // a later call tries again
        fail_python_api("Failed to get numpy capsule API");
    }
}

}  // namespace zolva::binding
