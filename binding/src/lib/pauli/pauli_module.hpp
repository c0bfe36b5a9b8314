// The submodule zolva.pauli: Pauli words as bits, without matrices.
#pragma once

#include <Python.h>

namespace zolva::binding {

/// Creates zolva.pauli, sets it as the attribute `pauli` of `parent` and enters it in
/// sys.modules, so that both `import zolva.pauli` and `from zolva import pauli` work.
void add_pauli_submodule(PyObject* parent);

}  // namespace zolva::binding
