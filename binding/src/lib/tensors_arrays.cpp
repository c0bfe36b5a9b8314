/*
 * Carries arrays between Python and the core. A basis is converted by numpy.asarray to complex128,
 * checked for shape, size and finite entries, and copied into a vector, so the core never reads
 * the caller's memory. Results go back the other way without a copy: the array lies over the
 * vector's storage, which a capsule keeps alive. NumPy's C API table must be loaded before the
 * first PyArray call, and the conversions need the GIL. A failing Python call leaves its error
 * pending and travels on as PythonError.
 */
#include "tensors_arrays.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "lie_algebra/allocation.hpp"
#include "lie_algebra/error.hpp"
#include "interned_name.hpp"
#include "numpy_api.hpp"
#include "tensors_errors.hpp"

namespace zolva::binding {

namespace {

// A bare cast with no type check: the object must already be known to be an array.
PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

InternedName numpy_name{"numpy"};
InternedName asarray_name{"asarray"};
InternedName complex128_name{"complex128"};
InternedName dtype_name{"dtype"};
InternedName shape_name{"shape"};

/// count·element_size bytes, checked for overflow and against memory (std::bad_alloc).
void ensure_bytes_fit(std::uint64_t count, std::size_t element_size) {
    // Without the overflow test 2^61 entries of 16 bytes, which is 2^65 bytes, would wrap to 0 and
    // pass the memory check.
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, std::uint64_t{element_size}, &bytes) || bytes > SIZE_MAX) {
        throw std::bad_alloc();
    }
    ensure_fits_in_memory(static_cast<std::size_t>(bytes));
}

/// Raises ValueError at the first entry that is NaN or infinite.
void require_finite(const tensors::StackedBasis& basis, PyObject* shape) {
    // The flat position is split into matrix, row and column. For d = 2 a block has 4 entries, so
    // p = 6 gives k = 1, r = 2 / 2 = 1 and c = 0. The side must not be zero, which
    // to_stacked_basis rules out beforehand.
    const std::size_t block = basis.d * basis.d;
    for (std::size_t p = 0; p < basis.entries.size(); ++p) {
        const Complex value = basis.entries[p];
        if (std::isfinite(value.real()) && std::isfinite(value.imag())) continue;
        const std::size_t k = p / block;
        const std::size_t r = (p % block) / basis.d;
        const std::size_t c = p % basis.d;
        // PyErr_Format has no conversion for floating-point numbers, so the value is shown through
        // the repr of a Python complex.
        PyRef entry = checked(PyComplex_FromDoubles(value.real(), value.imag()));
        raise_error(PyExc_ValueError,
                    "basis entries must be finite; basis[%zu, %zu, %zu] of shape %R is %R", k, r,
                    c, shape, entry.get());
    }
}

/// Copies the converted array (any strides) into `entries`, through NumPy's own copy.
void copy_entries(PyObject* array, std::vector<Complex>& entries) {
    PyArrayObject* source = as_array(array);
    // A plain memcpy is right only if the source already has the exact layout of the vector:
    // contiguous in C order, aligned, in native byte order and complex128. The vector must already
    // have the array's element count.
    if (PyArray_IS_C_CONTIGUOUS(source) && PyArray_ISALIGNED(source) &&
        PyArray_ISNOTSWAPPED(source) && PyArray_TYPE(source) == NPY_CDOUBLE) {
        std::memcpy(entries.data(), PyArray_DATA(source), entries.size() * sizeof(Complex));
        return;
    }
    // This temporary array borrows the vector's memory and does not own it. NumPy then takes care
    // of strides and byte order while copying into it.
    PyRef target(PyArray_New(&PyArray_Type, PyArray_NDIM(source), PyArray_DIMS(source),
                             NPY_CDOUBLE, nullptr, entries.data(), 0, NPY_ARRAY_CARRAY, nullptr));
    if (!target || PyArray_CopyInto(as_array(target.get()), source) < 0) throw PythonError{};
}

template <class T>
void delete_storage(PyObject* capsule) {
    // The null name must match the one given to PyCapsule_New, or the pointer is not handed out
    // and the vector leaks.
    delete static_cast<std::vector<T>*>(PyCapsule_GetPointer(capsule, nullptr));
}

/// An array of `shape` over the storage of `values`, which a capsule (the array's base)
/// owns from here on.
template <class T>
PyRef adopt(std::vector<T>&& values, const std::vector<std::size_t>& shape, int type_number) {
    std::vector<npy_intp> dims(shape.begin(), shape.end());
    std::size_t count = 1;
    for (std::size_t extent : shape) count *= extent;
    // A shape larger than the storage would let NumPy read past its end. The empty shape has
    // product 1 and needs exactly one value.
    if (count != values.size()) {
        throw Error("size mismatch: " + std::to_string(values.size()) +
                    " result entries for " + std::to_string(count) + " places");
    }
    const int rank = static_cast<int>(dims.size());
    // An empty vector may have a null data pointer, which PyArray_New takes as a request to
    // allocate, so empty results get an array of their own.
    if (count == 0) return checked(PyArray_ZEROS(rank, dims.data(), type_number, 0));
    // Moving the vector to the heap keeps its buffer, so no entries are copied.
    auto* storage = new std::vector<T>(std::move(values));
    PyRef capsule(PyCapsule_New(storage, nullptr, delete_storage<T>));
    if (!capsule) {
        // Until the capsule exists nothing else owns the storage.
        delete storage;
        throw PythonError{};
    }
    PyRef array = checked(PyArray_New(&PyArray_Type, rank, dims.data(), type_number, nullptr,
                                      storage->data(), 0, NPY_ARRAY_CARRAY, nullptr));
    // PyArray_SetBaseObject takes over the reference even when it fails, so the capsule must be
    // released to it in either case.
    if (PyArray_SetBaseObject(as_array(array.get()), capsule.release()) < 0) throw PythonError{};
    return array;
}

/// The numpy module: from sys.modules when it is there (no Python code runs), else
/// imported, its ImportError passed on.
PyRef numpy_module() {
    PyRef module(PyImport_GetModule(numpy_name.get()));
    if (module) return module;
    // A null result means either that numpy is not loaded yet or that the lookup failed; only the
    // latter leaves an error pending.
    if (PyErr_Occurred()) throw PythonError{};
    return checked(PyImport_Import(numpy_name.get()));
}

}  // namespace

void ensure_numpy() {
    if (PyArray_API != nullptr) return;
    // Importing first lets a missing NumPy show its own ImportError.
    numpy_module();
    require_numpy_api();
}

tensors::StackedBasis to_stacked_basis(PyObject* basis) {
    PyRef numpy = numpy_module();
    require_numpy_api();
    PyRef asarray = checked(PyObject_GetAttr(numpy.get(), asarray_name.get()));
    PyRef complex128 = checked(PyObject_GetAttr(numpy.get(), complex128_name.get()));
    PyRef args = checked(PyTuple_Pack(1, basis));
    PyRef kwargs = checked(PyDict_New());
    if (PyDict_SetItem(kwargs.get(), dtype_name.get(), complex128.get()) < 0) throw PythonError{};
    // This may run the caller's code, and for an array that is already complex128 it returns the
    // same object, hence the copy further down.
    PyRef array = checked(PyObject_Call(asarray.get(), args.get(), kwargs.get()));
    if (!PyArray_Check(array.get())) throw Error("numpy.asarray returned no array");
    PyArrayObject* converted = as_array(array.get());
    PyRef shape = checked(PyObject_GetAttr(array.get(), shape_name.get()));
    // The rank is tested first because axes 1 and 2 exist only in an array of rank 3.
    if (PyArray_NDIM(converted) != 3 || PyArray_DIM(converted, 1) != PyArray_DIM(converted, 2)) {
        raise_error(PyExc_ValueError, "basis must have shape (n, d, d); got %R", shape.get());
    }
    if (PyArray_DIM(converted, 0) == 0) {
        raise_error(PyExc_ValueError, "basis must hold at least one matrix; got shape %R",
                    shape.get());
    }
    if (PyArray_DIM(converted, 1) == 0) {
        raise_error(PyExc_ValueError, "basis matrices must be at least 1 x 1; got shape %R",
                    shape.get());
    }
    tensors::StackedBasis stacked;
    stacked.n = static_cast<std::size_t>(PyArray_DIM(converted, 0));
    stacked.d = static_cast<std::size_t>(PyArray_DIM(converted, 1));
    // A zero-stride view may stand for more entries than any memory holds.
    const std::uint64_t count = static_cast<std::uint64_t>(PyArray_SIZE(converted));
    ensure_bytes_fit(count, sizeof(Complex));
    stacked.entries.resize(count);
    copy_entries(array.get(), stacked.entries);
    // The check runs on the copy, so what was checked is exactly what the core reads.
    require_finite(stacked, shape.get());
    return stacked;
}

ZeroedStack new_zeroed_stack(const tensors::StackShape& shape) {
    npy_intp dims[3] = {static_cast<npy_intp>(shape.count), static_cast<npy_intp>(shape.side),
                        static_cast<npy_intp>(shape.side)};
    PyRef array = checked(PyArray_ZEROS(3, dims, NPY_CDOUBLE, 0));
    // The pointer is taken before the array is moved into the result. It stays valid as long as
    // that array lives.
    auto* data = static_cast<Complex*>(PyArray_DATA(as_array(array.get())));
    return {std::move(array), {data, shape.elements()}};
}

PyRef to_python(tensors::CoefficientTensor&& tensor, bool sparse,
                const std::vector<std::size_t>& shape) {
    if (!sparse) return adopt(std::move(tensor.dense), shape, NPY_CDOUBLE);
    // Counted before the values are moved away. Five entries of a rank 3 tensor give an index
    // array of shape (5, 3) and a value array of shape (5).
    const std::size_t nnz = tensor.values.size();
    PyRef index = adopt(std::move(tensor.index), {nnz, shape.size()}, NPY_INT64);
    PyRef value = adopt(std::move(tensor.values), {nnz}, NPY_CDOUBLE);
    return checked(PyTuple_Pack(2, index.get(), value.get()));
}

}  // namespace zolva::binding
