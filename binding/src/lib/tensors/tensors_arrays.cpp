#include "tensors/tensors_arrays.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>

#include "base/allocation.hpp"
#include "base/error.hpp"
#include "common/interned_name.hpp"
#include "common/numpy_api.hpp"
#include "tensors/tensors_errors.hpp"

namespace zolva::binding {

void raise_non_finite(tensors::StackedView stack, std::size_t p, Complex value,
                      const char* name, int rank, PyObject* shape) {
    const std::size_t block = stack.d * stack.d;
    const std::size_t k = p / block;
    const std::size_t r = (p % block) / stack.d;
    const std::size_t c = p % stack.d;
    PyRef entry = checked(PyComplex_FromDoubles(value.real(), value.imag()));
    if (rank == 2) {
        raise_error(PyExc_ValueError, "%s entries must be finite; %s[%zu, %zu] of shape %R is %R",
                    name, name, r, c, shape, entry.get());
    }
    raise_error(PyExc_ValueError, "%s entries must be finite; %s[%zu, %zu, %zu] of shape %R is %R",
                name, name, k, r, c, shape, entry.get());
}

namespace {

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

InternedName numpy_name{"numpy"};
InternedName asarray_name{"asarray"};
InternedName complex128_name{"complex128"};
InternedName dtype_name{"dtype"};
InternedName shape_name{"shape"};


/// Raises ValueError at the first entry that is NaN or infinite, naming it by its index in
/// `name`, an array of `rank` 2 or 3.
void require_finite(tensors::StackedView stack, const char* name, int rank, PyObject* shape) {
    const std::size_t p = tensors::first_non_finite(stack.entries);
    if (p < stack.entries.size()) raise_non_finite(stack, p, stack.entries[p], name, rank, shape);
}

/// Whether the array's entries lie in memory as a C-contiguous complex128 stack.
bool lies_as_wanted(PyArrayObject* array) {
    return PyArray_IS_C_CONTIGUOUS(array) && PyArray_ISALIGNED(array) &&
           PyArray_ISNOTSWAPPED(array) && PyArray_TYPE(array) == NPY_CDOUBLE;
}

/// The `size` entries of the converted array (any strides), through NumPy's own copy
/// unless they lie in memory as wanted: then in one pass, nothing zeroed first.
std::vector<Complex> copy_entries(PyObject* array, std::size_t size) {
    if (size == 0) return {};  // an empty stack: no data pointer to copy from or to
    PyArrayObject* source = as_array(array);
    if (lies_as_wanted(source)) {
        const auto* begin = static_cast<const Complex*>(PyArray_DATA(source));
        return std::vector<Complex>(begin, begin + size);
    }
    std::vector<Complex> entries(size);
    PyRef target(PyArray_New(&PyArray_Type, PyArray_NDIM(source), PyArray_DIMS(source),
                             NPY_CDOUBLE, nullptr, entries.data(), 0, NPY_ARRAY_CARRAY, nullptr));
    if (!target || PyArray_CopyInto(as_array(target.get()), source) < 0) throw PythonError{};
    return entries;
}

template <class Storage>
void delete_storage(PyObject* capsule) {
    delete static_cast<Storage*>(PyCapsule_GetPointer(capsule, nullptr));
}

/// Fails unless `shape` has room for exactly `size` entries; returns the NumPy dims.
std::vector<npy_intp> checked_dims(std::size_t size, const std::vector<std::size_t>& shape) {
    std::size_t count = 1;
    for (std::size_t extent : shape) count *= extent;
    if (count != size) {
        throw Error("size mismatch: " + std::to_string(size) + " result entries for " +
                    std::to_string(count) + " places");
    }
    return {shape.begin(), shape.end()};
}

/// An array of `dims` over `data`, whose owner `capsule` becomes the array's base.
PyRef over_storage(std::vector<npy_intp>& dims, int type_number, void* data, PyRef capsule) {
    PyRef array = checked(PyArray_New(&PyArray_Type, static_cast<int>(dims.size()), dims.data(),
                                      type_number, nullptr, data, 0, NPY_ARRAY_CARRAY, nullptr));
    if (PyArray_SetBaseObject(as_array(array.get()), capsule.release()) < 0) throw PythonError{};
    return array;
}

/// An array of `shape` over the storage of `values` (a std::vector or a result buffer),
/// which a capsule (the array's base) owns from here on.
template <class Storage>
PyRef adopt(Storage&& values, const std::vector<std::size_t>& shape, int type_number) {
    using Owned = std::remove_cvref_t<Storage>;
    std::vector<npy_intp> dims = checked_dims(values.size(), shape);
    if (values.size() == 0) {
        return checked(PyArray_ZEROS(static_cast<int>(dims.size()), dims.data(), type_number, 0));
    }
    auto* storage = new Owned(std::move(values));
    PyRef capsule(PyCapsule_New(storage, nullptr, delete_storage<Owned>));
    if (!capsule) {
        delete storage;
        throw PythonError{};
    }
    return over_storage(dims, type_number, storage->data(), std::move(capsule));
}

/// The numpy module: from sys.modules when it is there (no Python code runs), else
/// imported, its ImportError passed on.
PyRef numpy_module() {
    PyRef module(PyImport_GetModule(numpy_name.get()));
    if (module) return module;
    if (PyErr_Occurred()) throw PythonError{};
    return checked(PyImport_Import(numpy_name.get()));
}

/// numpy.asarray(object, dtype=complex128), and its shape as a tuple for messages.
struct Converted {
    PyRef array;
    PyRef shape;

    PyArrayObject* get() const { return as_array(array.get()); }
};

/// Raises NumPy's pending conversion error again as the same type with "name: " before its
/// message, NumPy's own as its __cause__. What is not an ordinary exception of a built-in
/// class (KeyboardInterrupt, a class of the caller's own or one that takes other
/// arguments) passes as it is.
[[noreturn]] void raise_named(const char* name) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef cause(value);
    PyRef cause_type(type);
    PyRef cause_traceback(traceback);
    const auto pass_unchanged = [&] {
        PyErr_Restore(cause_type.release(), cause.release(), cause_traceback.release());
        throw PythonError{};
    };
    if (!cause || !PyExceptionInstance_Check(cause.get()) ||
        !PyErr_GivenExceptionMatches(cause.get(), PyExc_Exception) ||
        PyType_HasFeature(Py_TYPE(cause.get()), Py_TPFLAGS_HEAPTYPE)) {
        pass_unchanged();
    }
    if (cause_traceback && PyException_SetTraceback(cause.get(), cause_traceback.get()) < 0) {
        throw PythonError{};
    }
    PyRef text(PyObject_Str(cause.get()));
    if (!text) throw PythonError{};
    if (PyUnicode_GetLength(text.get()) == 0) pass_unchanged();
    PyRef message(PyUnicode_FromFormat("%s: %U", name, text.get()));
    if (!message) throw PythonError{};
    auto* cls = reinterpret_cast<PyObject*>(Py_TYPE(cause.get()));
    PyRef named(PyObject_CallOneArg(cls, message.get()));
    if (!named || Py_TYPE(named.get()) != Py_TYPE(cause.get())) {
        PyErr_Clear();
        pass_unchanged();
    }
    // As `raise named from cause`: both references are taken by the exception.
    Py_INCREF(cause.get());
    PyException_SetContext(named.get(), cause.get());
    PyException_SetCause(named.get(), cause.release());
    PyErr_SetObject(cls, named.get());
    throw PythonError{};
}

/// numpy.asarray(object, dtype=complex128); a failure names the argument `name`.
Converted as_complex_array(PyObject* object, const char* name) {
    PyRef numpy = numpy_module();
    require_numpy_api();
    // numpy.asarray returns an ndarray of native complex128 itself: no call is needed.
    if (PyArray_CheckExact(object) && PyArray_TYPE(as_array(object)) == NPY_CDOUBLE &&
        PyArray_ISNOTSWAPPED(as_array(object))) {
        PyRef array = PyRef::borrow(object);
        PyRef shape = checked(PyObject_GetAttr(object, shape_name.get()));
        return {std::move(array), std::move(shape)};
    }
    PyRef asarray = checked(PyObject_GetAttr(numpy.get(), asarray_name.get()));
    PyRef complex128 = checked(PyObject_GetAttr(numpy.get(), complex128_name.get()));
    PyRef args = checked(PyTuple_Pack(1, object));
    PyRef kwargs = checked(PyDict_New());
    if (PyDict_SetItem(kwargs.get(), dtype_name.get(), complex128.get()) < 0) throw PythonError{};
    PyRef array(PyObject_Call(asarray.get(), args.get(), kwargs.get()));
    if (!array) raise_named(name);
    if (!PyArray_Check(array.get())) throw Error("numpy.asarray returned no array");
    PyRef shape = checked(PyObject_GetAttr(array.get(), shape_name.get()));
    return {std::move(array), std::move(shape)};
}

/// The count·side·side entries of the converted array `name`, copied.
tensors::StackedBasis copied(const Converted& converted, std::size_t count, std::size_t side,
                             const char* name) {
    tensors::StackedBasis stacked;
    stacked.n = count;
    stacked.d = side;
    // A zero-stride view may stand for more entries than any memory holds.
    const auto size = static_cast<std::size_t>(PyArray_SIZE(converted.get()));
    ensure_fits_in_memory(static_cast<double>(size) * static_cast<double>(sizeof(Complex)),
                          std::string("a copy of ") + name, false);
    stacked.entries = copy_entries(converted.array.get(), size);
    return stacked;
}

/// The same, checked to be finite.
tensors::StackedBasis copied_stack(const Converted& converted, std::size_t count,
                                   std::size_t side, const char* name) {
    tensors::StackedBasis stacked = copied(converted, count, side, name);
    require_finite(view_of(stacked), name, PyArray_NDIM(converted.get()), converted.shape.get());
    return stacked;
}

}  // namespace

void ensure_numpy() {
    if (PyArray_API != nullptr) return;
    numpy_module();
    require_numpy_api();
}

namespace {

/// numpy.asarray(basis, dtype=complex128), checked to be of shape (n, d, d), n, d >= 1.
Converted converted_basis(PyObject* basis) {
    Converted converted = as_complex_array(basis, "basis");
    PyArrayObject* array = converted.get();
    PyObject* shape = converted.shape.get();
    if (PyArray_NDIM(array) != 3 || PyArray_DIM(array, 1) != PyArray_DIM(array, 2)) {
        raise_error(PyExc_ValueError, "basis must have shape (n, d, d); got %R", shape);
    }
    if (PyArray_DIM(array, 0) == 0) {
        raise_error(PyExc_ValueError, "basis must hold at least one matrix; got shape %R", shape);
    }
    if (PyArray_DIM(array, 1) == 0) {
        raise_error(PyExc_ValueError, "basis matrices must be at least 1 x 1; got shape %R",
                    shape);
    }
    return converted;
}

}  // namespace

tensors::StackedBasis to_stacked_basis(PyObject* basis) {
    const Converted converted = converted_basis(basis);
    return copied_stack(converted, static_cast<std::size_t>(PyArray_DIM(converted.get(), 0)),
                        static_cast<std::size_t>(PyArray_DIM(converted.get(), 1)), "basis");
}

BasisEntries to_basis_entries(PyObject* basis) {
    const Converted converted = converted_basis(basis);
    PyArrayObject* array = converted.get();
    const auto count = static_cast<std::size_t>(PyArray_DIM(array, 0));
    const auto side = static_cast<std::size_t>(PyArray_DIM(array, 1));
    BasisEntries entries;
    entries.array = PyRef::borrow(converted.array.get());
    entries.shape = PyRef::borrow(converted.shape.get());
    if (lies_as_wanted(array)) {
        // Its own memory: no copy is needed while the GIL keeps other threads out.
        entries.view = {count, side,
                        {static_cast<const Complex*>(PyArray_DATA(array)),
                         static_cast<std::size_t>(PyArray_SIZE(array))}};
    } else {
        entries.copy = copied(converted, count, side, "basis").entries;
        entries.view = {count, side, entries.copy};
    }
    return entries;
}

MatrixStack to_matrix_stack(PyObject* matrices, const char* name) {
    const Converted converted = as_complex_array(matrices, name);
    PyArrayObject* array = converted.get();
    const int rank = PyArray_NDIM(array);
    if ((rank != 2 && rank != 3) || PyArray_DIM(array, rank - 2) != PyArray_DIM(array, rank - 1)) {
        raise_error(PyExc_ValueError, "%s must have shape (d, d) or (m, d, d); got %R", name,
                    converted.shape.get());
    }
    const std::size_t count = rank == 2 ? 1 : static_cast<std::size_t>(PyArray_DIM(array, 0));
    const auto side = static_cast<std::size_t>(PyArray_DIM(array, rank - 1));
    return {copied_stack(converted, count, side, name), rank == 2};
}

ZeroedStack new_zeroed_stack(const tensors::StackShape& shape) {
    npy_intp dims[3] = {static_cast<npy_intp>(shape.count), static_cast<npy_intp>(shape.side),
                        static_cast<npy_intp>(shape.side)};
    PyRef array = checked(PyArray_ZEROS(3, dims, NPY_CDOUBLE, 0));
    auto* data = static_cast<Complex*>(PyArray_DATA(as_array(array.get())));
    return {std::move(array), {data, shape.elements()}};
}

PyRef dense_array(std::vector<Complex>&& values, const std::vector<std::size_t>& shape) {
    return adopt(std::move(values), shape, NPY_CDOUBLE);
}

PyRef dense_array(tensors::ResultBuffer<Complex>&& values, const std::vector<std::size_t>& shape) {
    return adopt(std::move(values), shape, NPY_CDOUBLE);
}

PyRef to_python(tensors::CoefficientTensor&& tensor, bool sparse,
                const std::vector<std::size_t>& shape) {
    if (!sparse) return adopt(std::move(tensor.dense), shape, NPY_CDOUBLE);
    const std::size_t nnz = tensor.values.size();
    PyRef index = adopt(std::move(tensor.index), {nnz, shape.size()}, NPY_INT64);
    PyRef value = adopt(std::move(tensor.values), {nnz}, NPY_CDOUBLE);
    return checked(PyTuple_Pack(2, index.get(), value.get()));
}

}  // namespace zolva::binding
