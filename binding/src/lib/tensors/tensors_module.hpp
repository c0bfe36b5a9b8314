// The submodule zolva.tensors: the array interface beside the nine fixed functions.
#pragma once

#include <Python.h>

namespace zolva::binding {

/// Creates zolva.tensors, sets it as the attribute `tensors` of `parent` and enters it in
/// sys.modules, so that both `import zolva.tensors` and `from zolva import tensors` work.
void add_tensors_submodule(PyObject* parent);

}  // namespace zolva::binding
