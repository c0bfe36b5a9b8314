// The submodules of zolva (zolva.tensors, zolva.pauli): a table of functions made into a
// module that is an attribute of zolva and an entry of sys.modules.
#pragma once

#include <Python.h>

namespace zolva::binding {

/// A function of the METH_VARARGS | METH_KEYWORDS kind as the table's PyCFunction.
template <PyObject* (*Function)(PyObject*, PyObject*, PyObject*)>
constexpr PyCFunction as_method() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Function));
}

/// Creates the module of `definition` (its functions' names as __all__), sets it as
/// `parent.attribute` and sys.modules["zolva." + attribute]. Throws PythonError.
void add_submodule(PyObject* parent, PyModuleDef& definition, const char* attribute);

}  // namespace zolva::binding
