// NumPy arrays of zolva.tensors: bases and matrices in, generator stacks and tensors out.
#pragma once

#include <Python.h>

#include <cstdint>
#include <span>
#include <vector>

#include "common/py_ref.hpp"
#include "linalg/complex.hpp"
#include "tensors/generators.hpp"
#include "tensors/structure_tensors.hpp"

namespace zolva::binding {

/// Loads NumPy's C API, importing numpy first so that a failed import raises its own
/// ImportError.
void ensure_numpy();

/// numpy.asarray(basis, dtype=complex128), called at call time (NumPy's own errors pass),
/// checked to be of shape (n, d, d) with n, d >= 1 and finite entries (ValueError
/// otherwise), and copied.
tensors::StackedBasis to_stacked_basis(PyObject* basis);

/// The same, but its entries are read where they lie when they lie there as wanted
/// (C-contiguous complex128), else from a copy: the view is valid while this lives and the
/// GIL is held, so that no other thread can change or free them. Not checked to be finite:
/// reading the basis does that (tensors::NonFiniteEntry, see raise_non_finite).
struct BasisEntries {
    PyRef array;
    PyRef shape;  ///< for messages
    std::vector<Complex> copy;
    tensors::StackedView view;
};
BasisEntries to_basis_entries(PyObject* basis);

/// Raises the ValueError that names entry p of `stack` (NaN or infinite, `value` as read) by
/// its index in `name`, an array of `rank` 2 or 3 and shape `shape`.
[[noreturn]] void raise_non_finite(tensors::StackedView stack, std::size_t p, Complex value,
                                   const char* name, int rank, PyObject* shape);

/// numpy.asarray(matrices, dtype=complex128) (the argument called `name`), called at call
/// time, checked to be of shape
/// (d, d) (`single`: one matrix) or (m, d, d) with finite entries (ValueError otherwise),
/// and copied as a stack of m (or 1) matrices.
struct MatrixStack {
    tensors::StackedBasis stack;
    bool single = false;
};
MatrixStack to_matrix_stack(PyObject* matrices, const char* name = "matrices");

/// A new zeroed complex128 array of `shape`, and its entries for a core writer to fill.
struct ZeroedStack {
    PyRef array;
    std::span<Complex> entries;
};
ZeroedStack new_zeroed_stack(const tensors::StackShape& shape);

/// A dense result as an array of `shape`, without a copy.
PyRef dense_array(std::vector<Complex>&& values, const std::vector<std::size_t>& shape);
PyRef dense_array(tensors::ResultBuffer<Complex>&& values, const std::vector<std::size_t>& shape);

/// The dense form as an array of `shape`, or the sparse form as (index (nnz, rank) int64,
/// value (nnz,) complex128) with rank = shape.size(). The arrays take over the tensor's
/// storage; nothing is copied.
PyRef to_python(tensors::CoefficientTensor&& tensor, bool sparse,
                const std::vector<std::size_t>& shape);

}  // namespace zolva::binding
