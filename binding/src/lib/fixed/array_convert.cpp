/*
 * Moves matrices between NumPy arrays and the core's own storage, by copy on the way in and on the
 * way out. take_matrix checks an array, marks it read-only and copies it at once; take_basis does
 * this for the items of a sequence. ReadOnlyMarks gives the write flags back when it is destroyed,
 * so the caller's marks object sets how long the arrays stay locked. For results, to_array copies
 * a finished matrix, while the zeroed squares let the core write straight into the memory of new
 * arrays.
 */
#include "fixed/array_convert.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/internal_error.hpp"
#include "common/numpy_api.hpp"
#include "fixed/type_errors.hpp"

namespace zolva::binding {

namespace {

/// How an argument that is not an array is told what was expected.
constexpr const char* expected_array_name = "numpy.ndarray[complex128, 2D]";

/// Names of NumPy type numbers in mismatch messages; complex types by the width of a part.
const char* type_name(int type_number) {
    switch (type_number) {
        case NPY_BOOL: return "Bool";
        case NPY_BYTE: return "Int8";
        case NPY_UBYTE: return "Uint8";
        case NPY_SHORT: return "Int16";
        case NPY_USHORT: return "Uint16";
        case NPY_INT: return "Int32";
        case NPY_UINT: return "Uint32";
        case NPY_LONG: return "Int64";
        case NPY_ULONG: return "Uint64";
        case NPY_LONGLONG: return "Int64";
        case NPY_ULONGLONG: return "Uint64";
        case NPY_FLOAT: return "Float32";
        case NPY_DOUBLE: return "Float64";
        case NPY_CFLOAT: return "Complex32";
        case NPY_CDOUBLE: return "Complex64";
        case NPY_OBJECT: return "Object";
        default: return "Unknown";
    }
}

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

// memcpy is used because an array's data need not be aligned for double. Swapping works on one
// double at a time, so the real part stays ahead of the imaginary part.
Complex read_element(const char* source, bool swapped) {
    double parts[2];
    std::memcpy(parts, source, sizeof parts);
    if (swapped) {
        for (double& part : parts) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &part, sizeof bits);
            bits = __builtin_bswap64(bits);
            std::memcpy(&part, &bits, sizeof bits);
        }
    }
    return {parts[0], parts[1]};
}

/// The copy take_matrix returns, of an array already checked.
ComplexMatrix copy_matrix(PyObject* object) {
    PyArrayObject* array = as_array(object);
    const npy_intp rows = PyArray_DIM(array, 0);
    const npy_intp cols = PyArray_DIM(array, 1);
    const npy_intp row_stride = PyArray_STRIDE(array, 0);
    const npy_intp col_stride = PyArray_STRIDE(array, 1);
    const char* data = static_cast<const char*>(PyArray_DATA(array));
    // The type number is the same for both byte orders, so a swapped array passes the checks in
    // take_matrix and has to be handled here.
    const bool swapped = PyArray_ISBYTESWAPPED(array);
    constexpr npy_intp element = static_cast<npy_intp>(sizeof(Complex));

    // Strides count bytes. With 16-byte elements, a 3x2 array is a column block at strides (16,
    // 48) and a row block at (32, 16). Single rows and columns are left to the row test, and an
    // array that fits neither test is still copied correctly by the loop at the end.
    const bool column_block =
        rows >= 2 && cols >= 2 && row_stride == element && col_stride == element * rows;
    const bool row_block = col_stride == element && row_stride == element * cols;
    ComplexMatrix matrix(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(cols),
                         column_block ? StorageOrder::column_major : StorageOrder::row_major);
    // An array without elements may still claim 2**60 rows: nothing to read.
    if (matrix.size() == 0) return matrix;
    if ((column_block || row_block) && !swapped) {
        std::memcpy(matrix.data(), data, matrix.size() * sizeof(Complex));
        return matrix;
    }
    if (column_block) {
        // The matrix was created column-major here, so source and destination run through memory
        // in the same order.
        for (std::size_t i = 0; i < matrix.size(); ++i) {
            matrix.data()[i] = read_element(data + static_cast<npy_intp>(i) * element, swapped);
        }
        return matrix;
    }
    // Handles the remaining layouts, such as slices, transposed or reversed views and swapped row
    // blocks. A stride may be negative, so the offsets are computed in the signed npy_intp.
    for (npy_intp r = 0; r < rows; ++r) {
        for (npy_intp c = 0; c < cols; ++c) {
            matrix(static_cast<std::size_t>(r), static_cast<std::size_t>(c)) =
                read_element(data + r * row_stride + c * col_stride, swapped);
        }
    }
    return matrix;
}

}  // namespace

ReadOnlyMarks::~ReadOnlyMarks() {
    for (PyRef& array : cleared_) PyArray_ENABLEFLAGS(as_array(array.get()), NPY_ARRAY_WRITEABLE);
}

// An array that is already read-only is not recorded and so stays read-only afterwards. This also
// covers the same array passed twice: the second call finds the flag cleared and returns.
void ReadOnlyMarks::mark(PyObject* array) {
    if (!PyArray_CHKFLAGS(as_array(array), NPY_ARRAY_WRITEABLE)) return;
    // Room is made before the flag is cleared, so running out of memory cannot leave an array
    // locked without a record of it.
    cleared_.reserve(cleared_.size() + 1);
    PyArray_CLEARFLAGS(as_array(array), NPY_ARRAY_WRITEABLE);
    cleared_.push_back(PyRef::borrow(array));
}

ComplexMatrix take_matrix(PyObject* object, ReadOnlyMarks& marks) {
    // PyArray_Check reads NumPy's function table, so the table must be loaded first.
    require_numpy_api();
    if (!PyArray_Check(object)) fail_conversion(object, expected_array_name);
    PyArrayObject* array = as_array(object);
    const int type_number = PyArray_TYPE(array);
    const int dimensions = PyArray_NDIM(array);
    // A one-dimensional float64 array is reported as from=(dim=1, dtype=Float64).
    if (type_number != NPY_CDOUBLE || dimensions != 2) {
        PyErr_Format(PyExc_TypeError,
                     "Shape Mismatch:\n from=(dim=%d, dtype=%s), to=(dim=2, dtype=Complex64)",
                     dimensions, type_name(type_number));
        throw PythonError{};
    }
    marks.mark(object);
    // Copied before any caller code runs again: a later __index__ or __next__ may reshape,
    // retype or resize this array, and what is read must be what was just checked.
    return copy_matrix(object);
}

// Accepts whatever supports the sequence protocol and can be iterated. An empty sequence gives an
// empty basis, and an item that fails its check ends the whole conversion.
MatrixBasis take_basis(PyObject* object, ReadOnlyMarks& marks) {
    if (!PySequence_Check(object)) fail_conversion(object, "Sequence");
    MatrixBasis basis;
    const Py_ssize_t length = PySequence_Size(object);
    if (length < 0) {
        // The length only sizes a reservation; but Ctrl-C or an exit raised from __len__
        // is the user's, not a missing length.
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw PythonError{};
        PyErr_Clear();
    } else {
        // A __len__ may claim any size; reserve only what a real basis could hold.
        basis.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(length, 1 << 16)));
    }
    PyRef iterator = checked(PyObject_GetIter(object));
    while (PyRef item{PyIter_Next(iterator.get())}) {
        // The item is copied before the iterator runs again, so later caller code cannot change a
        // matrix already taken.
        basis.push_back(take_matrix(item.get(), marks));
    }
    // PyIter_Next returns null both at the end and on an error.
    if (PyErr_Occurred()) throw PythonError{};
    return basis;
}

namespace {

// The bytes are copied as they lie, under row-major strides, so the matrix must be stored row by
// row. A 2x3 complex matrix gets strides (48, 16).
template <class Matrix>
PyRef new_array(const Matrix& matrix, int type_number) {
    require_numpy_api();
    using Element = std::remove_cvref_t<decltype(*matrix.data())>;
    constexpr npy_intp element = static_cast<npy_intp>(sizeof(Element));
    npy_intp dims[2] = {static_cast<npy_intp>(matrix.rows()), static_cast<npy_intp>(matrix.cols())};
    const bool empty = matrix.size() == 0;
    npy_intp strides[2] = {empty ? 0 : dims[1] * element, empty ? 0 : element};
    PyRef array(PyArray_New(&PyArray_Type, 2, dims, type_number, strides, nullptr, 0, 0, nullptr));
    if (!array) fail_python_api();
    if (!empty) {
        std::memcpy(PyArray_DATA(as_array(array.get())), matrix.data(),
                    matrix.size() * sizeof(Element));
    }
    return array;
}

}  // namespace

PyRef to_array(const ComplexMatrix& matrix) { return new_array(matrix, NPY_CDOUBLE); }

// The slots start out null and must be filled before Python code sees the list.
PyRef new_list(Py_ssize_t size) {
    PyRef list(PyList_New(size));
    if (!list) fail_python_api();
    return list;
}

namespace {

template <class Element>
ZeroedSquares<Element> zeroed_squares(std::size_t count, std::size_t side, int type_number) {
    require_numpy_api();
    // The list owns the arrays, while entries holds pointers into their memory, which are valid as
    // long as the arrays live.
    ZeroedSquares<Element> squares{new_list(static_cast<Py_ssize_t>(count)), {}};
    squares.entries.reserve(count);
    npy_intp dims[2] = {static_cast<npy_intp>(side), static_cast<npy_intp>(side)};
    for (std::size_t index = 0; index < count; ++index) {
        // NumPy's calloc, as numpy.zeros: fresh pages are zero without a pass over them.
        PyRef array(PyArray_ZEROS(2, dims, type_number, 0));
        if (!array) fail_python_api();
        squares.entries.emplace_back(static_cast<Element*>(PyArray_DATA(as_array(array.get()))),
                                     side * side);
        // SET_ITEM takes over the reference, hence release(). If a later allocation fails, the
        // list frees the arrays stored so far.
        PyList_SET_ITEM(squares.list.get(), static_cast<Py_ssize_t>(index), array.release());
    }
    return squares;
}

}  // namespace

// Element and type number must describe the same layout, because the array's memory is cast to
// Element without a check.
ZeroedSquares<double> zeroed_real_squares(std::size_t count, std::size_t side) {
    return zeroed_squares<double>(count, side, NPY_DOUBLE);
}

ZeroedSquares<Complex> zeroed_complex_squares(std::size_t count, std::size_t side) {
    return zeroed_squares<Complex>(count, side, NPY_CDOUBLE);
}

}  // namespace zolva::binding
