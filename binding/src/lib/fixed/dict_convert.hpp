// Coefficient tables to and from Python dicts keyed by tuples of ints.
#pragma once

#include <Python.h>

#include "common/py_ref.hpp"
#include "lie_algebra/coefficient_map.hpp"

namespace zolva::binding {

/// {(i, j): (k, c)} -> table; PythonError with the first failing entry's error.
PairCoefficientMap to_pair_map(PyObject* object);

/// {(i, j, k): c} -> table; PythonError with the first failing entry's error.
TripleCoefficientMap to_triple_map(PyObject* object);

/// New dict {(i, j): (k, c)}; the table is consumed.
PyRef to_dict(PairCoefficientList&& table);

/// New dict {(i, j, k): c}; the table is consumed.
PyRef to_dict(TripleCoefficientList&& table);

}  // namespace zolva::binding
