// NumPy's C API, loaded on the first call that needs it (never at import).
#pragma once

#include <Python.h>

// Every file of the binding shares one table pointer; numpy_api.cpp owns it.
#define PY_ARRAY_UNIQUE_SYMBOL zolva_ARRAY_API
#ifndef ZOLVA_NUMPY_API_OWNER
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

namespace zolva::binding {

/// Makes the table usable, loading it through NumPy's own import on first use; throws
/// zolva::Error when NumPy cannot be imported or yields no usable table.
void require_numpy_api();

}  // namespace zolva::binding
