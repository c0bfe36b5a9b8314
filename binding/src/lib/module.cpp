// The module zolva, created at import: the nine functions, the submodules tensors and
// pauli, and __version__.
#include <Python.h>

#include "common/internal_error.hpp"
#include "common/py_ref.hpp"
#include "fixed/fixed_module.hpp"
#include "pauli/pauli_module.hpp"
#include "tensors/tensors_module.hpp"

#ifndef ZOLVA_VERSION
#error "ZOLVA_VERSION, the distribution's version, comes from binding/CMakeLists.txt"
#endif

namespace zolva::binding {
namespace {

// Static and not const, because the module keeps a pointer to it and CPython writes to its header.
// The doc and method slots stay null since add_fixed_functions sets both as attributes later.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "zolva", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

PyObject* create_module() {
    PyRef module = checked(PyModule_Create2(&module_definition, 1013));
    add_fixed_functions(module.get());
    add_tensors_submodule(module.get());
    add_pauli_submodule(module.get());
    // Set directly and not through add_with_export, so this step does not list __version__ in
    // __all__.
    if (PyModule_AddStringConstant(module.get(), "__version__", ZOLVA_VERSION) < 0) {
        throw PythonError{};
    }
    return module.release();
}

}  // namespace
}  // namespace zolva::binding

PyMODINIT_FUNC PyInit_zolva() {
    // The import machinery calls this from C, so the whole creation runs behind the barrier; a
    // step that throws drops the half-built module through its PyRef.
    return zolva::binding::exception_barrier([] { return zolva::binding::create_module(); });
}
