// The nine functions of the module zolva itself.
#pragma once

#include <Python.h>

namespace zolva::binding {

/// Sets zolva's __doc__ and its nine functions as attributes of `module`, each listed in
/// its __all__, in this order. Throws PythonError.
void add_fixed_functions(PyObject* module);

}  // namespace zolva::binding
