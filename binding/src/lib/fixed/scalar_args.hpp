// Conversion of the two scalar arguments: the dimension d and the spin j.
#pragma once

#include <Python.h>

#include <cstdint>

namespace zolva::binding {

/// d through its integer index, as an unsigned 64-bit value; PythonError on failure.
std::uint64_t to_dimension(PyObject* object);

/// j through the float protocol; PythonError on failure.
double to_spin(PyObject* object);

/// Integer index of `object` as unsigned 64 bits (generator indices of tables, too).
std::uint64_t to_unsigned_index(PyObject* object);

}  // namespace zolva::binding
