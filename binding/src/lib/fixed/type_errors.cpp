/*
 * Turns an argument of the wrong kind into a pending Python TypeError and a C++ exception, so
 * callers need no check of a return value.
 */
#include "fixed/type_errors.hpp"

#include "common/py_ref.hpp"

namespace zolva::binding {

void fail_conversion(PyObject* object, const char* target) {
    PyRef qualname = checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)),
                                                    "__qualname__"));
    // %S formats the object itself; a list given for a table yields "'list' object cannot be
    // converted to 'PyDict'".
    PyErr_Format(PyExc_TypeError, "'%S' object cannot be converted to '%s'", qualname.get(),
                 target);
    throw PythonError{};
}

}  // namespace zolva::binding
