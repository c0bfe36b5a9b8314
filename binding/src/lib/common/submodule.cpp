/*
 * Builds a Python module from a static function table and makes it reachable both as an attribute
 * of its parent and by import.
 */
#include "common/submodule.hpp"

#include <string>

#include "common/py_ref.hpp"

namespace zolva::binding {

void add_submodule(PyObject* parent, PyModuleDef& definition, const char* attribute) {
    PyRef module = checked(PyModule_Create2(&definition, 1013));
    PyRef all = checked(PyList_New(0));
    // The table must end with an entry whose name is null, which stops the loop.
    for (const PyMethodDef* function = definition.m_methods; function->ml_name != nullptr;
         ++function) {
        PyRef name = checked(PyUnicode_FromString(function->ml_name));
        if (PyList_Append(all.get(), name.get()) < 0) throw PythonError{};
    }
    if (PyObject_SetAttrString(module.get(), "__all__", all.get()) < 0) throw PythonError{};
    if (PyObject_SetAttrString(parent, attribute, module.get()) < 0) throw PythonError{};
    const std::string qualified = std::string("zolva.") + attribute;
    // With attribute "pauli" the key is "zolva.pauli", which import looks up first.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), qualified.c_str(), module.get()) < 0) {
        throw PythonError{};
    }
}

}  // namespace zolva::binding
