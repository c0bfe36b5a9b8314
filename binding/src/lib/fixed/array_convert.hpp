// Matrices to and from NumPy arrays; read-only marking of input arrays during a call.
#pragma once

#include <Python.h>

#include <span>
#include <vector>

#include "common/py_ref.hpp"
#include "linalg/matrix.hpp"

namespace zolva::binding {

/// Input arrays whose writeable flag this call cleared; restored when the call ends,
/// each exactly once, on every path.
class ReadOnlyMarks {
public:
    ReadOnlyMarks() = default;
    ReadOnlyMarks(const ReadOnlyMarks&) = delete;
    ReadOnlyMarks& operator=(const ReadOnlyMarks&) = delete;
    ~ReadOnlyMarks();

    /// Clears the flag of `array` if it is set, remembering to set it again.
    void mark(PyObject* array);

private:
    std::vector<PyRef> cleared_;
};

/// Checks that `object` is a 2-D complex128 NumPy array (or subclass), marks it read-only
/// and returns its copy, read by (row, column) whatever its strides and byte order (a
/// column-major block of at least two rows and columns stays column-major). PythonError on
/// a TypeError.
ComplexMatrix take_matrix(PyObject* object, ReadOnlyMarks& marks);

/// Takes every item of the sequence `object` with take_matrix, in iteration order.
MatrixBasis take_basis(PyObject* object, ReadOnlyMarks& marks);

/// New C-contiguous array owning a copy of the entries.
PyRef to_array(const ComplexMatrix& matrix);

/// A new list of new zeroed C-contiguous square arrays, and a span over each one's entries
/// for the core to write into.
template <class Element>
struct ZeroedSquares {
    PyRef list;
    std::vector<std::span<Element>> entries;
};

/// `count` arrays of side x side float64 or complex128 zeros.
ZeroedSquares<double> zeroed_real_squares(std::size_t count, std::size_t side);
ZeroedSquares<Complex> zeroed_complex_squares(std::size_t count, std::size_t side);

/// New empty list of `size` slots.
PyRef new_list(Py_ssize_t size);

/// New list of new arrays; each matrix is released as soon as it has been copied.
template <class MatrixList>
PyRef to_list(MatrixList&& matrices) {
    PyRef list = new_list(static_cast<Py_ssize_t>(std::size(matrices)));
    Py_ssize_t index = 0;
    for (auto& matrix : matrices) {
        PyRef array = to_array(matrix);
        matrix = {};
        PyList_SET_ITEM(list.get(), index++, array.release());
    }
    return list;
}

}  // namespace zolva::binding
