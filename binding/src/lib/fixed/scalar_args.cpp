#include "fixed/scalar_args.hpp"

#include "common/py_ref.hpp"

namespace zolva::binding {

std::uint64_t to_unsigned_index(PyObject* object) {
    PyRef index = checked(PyNumber_Index(object));
    const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
    // All ones is a valid value unless an error is pending.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonError{};
    return value;
}

std::uint64_t to_dimension(PyObject* object) { return to_unsigned_index(object); }

double to_spin(PyObject* object) {
    const double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) throw PythonError{};
    return value;
}

}  // namespace zolva::binding
