// zolva.pauli: its functions (parse, convert, call the core, convert back) and the
// submodule's creation.
#include "pauli_module.hpp"

#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/allocation.hpp"
#include "common/interned_name.hpp"
#include "common/numpy_api.hpp"
#include "common/py_ref.hpp"
#include "common/signals.hpp"
#include "common/submodule.hpp"
#include "pauli/lie_closure.hpp"
#include "pauli/pauli_transform.hpp"
#include "pauli/structure_constants.hpp"
#include "pauli/word_products.hpp"
#include "pauli_docs.hpp"
#include "pauli_words_convert.hpp"
#include "tensors/tensors_args.hpp"
#include "tensors/tensors_arrays.hpp"
#include "tensors/tensors_errors.hpp"

namespace zolva::binding {
namespace {

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

/// CPython's own parser: its standard messages for missing, extra and unknown arguments.
template <class... Slots>
void parse(PyObject* args, PyObject* kwargs, const char* format, const char* const* keywords,
           Slots*... slots) {
    // The arguments travel as C varargs, so the compiler can't check them: the format, the keyword
    // list and the slots must agree in number and order. The slots receive borrowed references,
    // valid as long as args and kwargs hold the objects. The cast is there because the C prototype
    // takes a char**.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords),
                                     slots...)) {
        throw PythonError{};
    }
}

InternedName levels_name{"d"};

/// The keyword-only d, taken out of `kwargs` (a copy without it, held by `rest`, takes
/// its place): the other arguments are then parsed as they were before d existed, with
/// the same messages.
unsigned take_levels(PyObject*& kwargs, PyRef& rest) {
    // CPython passes a null kwargs when a call has no keywords, and that means d = 2, as does a
    // dictionary without a d. PyDict_GetItemWithError returns null both for a missing key and for
    // a failure, so the error indicator has to be asked which of the two it was.
    if (kwargs == nullptr) return 2;
    PyObject* d = PyDict_GetItemWithError(kwargs, levels_name.get());
    if (d == nullptr) {
        if (PyErr_Occurred()) throw PythonError{};
        return 2;
    }
    // d is converted before the other arguments are parsed, so a bad d is reported ahead of a
    // missing or unknown argument. The deletion is made in the copy, which leaves the dictionary
    // that was passed in unchanged.
    const unsigned levels = to_levels(d);
    rest = checked(PyDict_Copy(kwargs));
    if (PyDict_DelItem(rest.get(), levels_name.get()) < 0) throw PythonError{};
    kwargs = rest.get();
    return levels;
}

/// The one argument `words` of a function.
pauli::WordTable one_set(PyObject* args, PyObject* kwargs, const char* format) {
    // rest must stay alive until to_words is done: after take_levels, kwargs may point into it,
    // and words is a reference borrowed from args or kwargs. NumPy's C API has to be loaded before
    // the conversion, which makes array calls. The result is a plain table, so one bare word
    // counts as a set of size 1.
    PyRef rest;
    const unsigned levels = take_levels(kwargs, rest);
    static const char* const keywords[] = {"words", nullptr};
    PyObject* words = nullptr;
    parse(args, kwargs, format, keywords, &words);
    ensure_numpy();
    return to_words(words, "words", levels).table;
}

PyObject* labels(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        const pauli::WordTable words = one_set(args, kwargs, "O:labels");
        // The words are converted first, so a malformed argument gets its own message even when d
        // is not 2. The test must come before to_labels, which looks codes up in a table of four
        // letters.
        if (words.levels() != 2) {
            raise_error(PyExc_ValueError,
                        "labels are over 'IXYZ' and exist for d = 2 only; words of d = %u are "
                        "their exponents (see codes)",
                        words.levels());
        }
        return to_labels(words).release();
    });
}

PyObject* codes(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] { return to_codes(one_set(args, kwargs, "O:codes")).release(); });
}

/// m·d^(2n)·16 bytes, or nothing when they do not even count in 64 bits.
bool matrix_bytes(std::size_t m, std::size_t n, unsigned d, std::uint64_t& bytes) {
    std::uint64_t entries = m;
    // The product is built up factor by factor so that each step can be checked. With m = 2, n = 1
    // and d = 3 the loop runs twice, 2 to 6 to 18 entries, and the result is 288 bytes. On a false
    // return the value in bytes must not be used.
    for (std::size_t q = 0; q < 2 * n; ++q) {
        if (__builtin_mul_overflow(entries, std::uint64_t{d}, &entries)) return false;
    }
    return !__builtin_mul_overflow(entries, std::uint64_t{16}, &bytes);
}

/// A new array of `dims` and `type`, and its data.
template <class T>
std::pair<PyRef, T*> new_array(std::vector<npy_intp> dims, int type) {
    // The array is not initialised, so callers have to write each element. The pointer is borrowed
    // from the array and is valid while the PyRef lives. T must match the NumPy type number, since
    // nothing here checks one against the other.
    PyRef array = checked(PyArray_SimpleNew(static_cast<int>(dims.size()), dims.data(), type));
    return {std::move(array), static_cast<T*>(PyArray_DATA(as_array(array.get())))};
}

PyObject* matrices(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        const pauli::WordTable words = one_set(args, kwargs, "O:matrices");
        const std::size_t m = words.size();
        const std::size_t n = words.qubits();
        const unsigned d = words.levels();
        // m·4^n·16 bytes, or none when they do not even count.
        std::uint64_t bytes = 0;
        const bool counted = d == 2 ? n < 31 && !__builtin_mul_overflow(std::uint64_t{m} << (2 * n),
                                                                        std::uint64_t{16}, &bytes)
                                    : matrix_bytes(m, n, d, bytes);
        bool fits = counted && bytes <= SIZE_MAX;
        if (fits) {
            // The exception is caught here so that the MemoryError can state the number of words,
            // the size of a word and d. When the byte count is known the message gives it;
            // otherwise it gives the factors.
            try {
                ensure_fits_in_memory(static_cast<std::size_t>(bytes));
            } catch (const std::bad_alloc&) {
                fits = false;
            }
        }
        if (!fits && d != 2) {
            if (counted) {
                raise_error(PyExc_MemoryError,
                            "matrices of %zu words on %zu qudits of d = %u need %llu bytes", m, n,
                            d, static_cast<unsigned long long>(bytes));
            }
            raise_error(PyExc_MemoryError,
                        "matrices of %zu words on %zu qudits of d = %u need %zu x %u**%zu x 16 "
                        "bytes",
                        m, n, d, m, d, 2 * n);
        }
        if (!fits) {
            if (counted) {
                raise_error(PyExc_MemoryError,
                            "matrices of %zu words on %zu qubits need %llu bytes", m, n,
                            static_cast<unsigned long long>(bytes));
            }
            raise_error(PyExc_MemoryError,
                        "matrices of %zu words on %zu qubits need %zu x 4**%zu x 16 bytes", m, n,
                        m, n);
        }
        // The side is d^n, the dimension of n systems of d levels: d = 3 and n = 2 give matrices
        // of 9 x 9. The loop runs after the memory check, which has already turned down sizes that
        // do not fit.
        std::size_t side = 1;
        for (std::size_t q = 0; q < n; ++q) side *= d;
        npy_intp dims[3] = {static_cast<npy_intp>(m), static_cast<npy_intp>(side),
                            static_cast<npy_intp>(side)};
        // The array starts as zeros, so an entry that write_matrices does not touch reads as 0.
        // The span covers all m matrices one after the other, each in C order.
        PyRef array = checked(PyArray_ZEROS(3, dims, NPY_CDOUBLE, 0));
        auto* data = static_cast<Complex*>(PyArray_DATA(as_array(array.get())));
        pauli::write_matrices(words, {data, m * side * side});
        return array.release();
    });
}

/// The two sets of multiply and commutes.
struct Pair {
    pauli::WordTable a;
    pauli::WordTable b;
};

// Both sets are read with the same d, and a is converted before b, so when both are malformed the
// error names a. The flags for a bare word are dropped, so from here on a single word is a table
// with one row.
Pair two_sets(PyObject* a, PyObject* b, unsigned levels) {
    Words first = to_words(a, "a", levels);
    Words second = to_words(b, "b", levels);
    return {std::move(first.table), std::move(second.table)};
}

PyObject* multiply(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        PyRef rest;
        const unsigned levels = take_levels(kwargs, rest);
        static const char* const keywords[] = {"a", "b", nullptr};
        PyObject* a = nullptr;
        PyObject* b = nullptr;
        parse(args, kwargs, "OO:multiply", keywords, &a, &b);
        ensure_numpy();
        const Pair pair = two_sets(a, b, levels);
        const pauli::Products products = pauli::multiply(pair.a, pair.b);
        const std::size_t rows = products.phase.size();
        // The row count is taken from the phases that the core returned, not from a or b, so the
        // array fits the result whatever the sizes of the two inputs. The phases arrive as
        // integers, and the loop turns each into a complex number, by phase_value for d = 2 and by
        // tau_power, which also needs d, for the rest.
        auto [phase, values] = new_array<Complex>({static_cast<npy_intp>(rows)}, NPY_CDOUBLE);
        for (std::size_t r = 0; r < rows; ++r) {
            values[r] = levels == 2 ? pauli::phase_value(products.phase[r])
                                    : pauli::tau_power(products.phase[r], levels);
        }
        PyRef words = to_codes(products.words);
        // PyTuple_Pack takes its own references to both arrays, so phase and words may drop theirs
        // when the scope ends. The tuple's reference is the one handed to the caller.
        return checked(PyTuple_Pack(2, phase.get(), words.get())).release();
    });
}

PyObject* commutes(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        PyRef rest;
        const unsigned levels = take_levels(kwargs, rest);
        static const char* const keywords[] = {"a", "b", nullptr};
        PyObject* a = nullptr;
        PyObject* b = nullptr;
        parse(args, kwargs, "O|O:commutes", keywords, &a, &b);
        ensure_numpy();
        // b stays null when it was left out, and that selects the matrix of all pairs within a. An
        // explicit None is not the same: it is a non-null object and goes through to_words like
        // any other value.
        if (b == nullptr) {
            const pauli::WordTable words = to_words(a, "a", levels).table;
            const std::size_t m = words.size();
            // The lambda is called on the spot to bound the time without the GIL. The GIL must be
            // held again before new_array creates a Python object, so the result first lands in a
            // vector and is copied afterwards. For 3 words that is 9 bytes, the rows of a 3 x 3
            // array.
            std::vector<std::uint8_t> matrix = [&] {
                GilReleased released;
                return pauli::commutation_matrix(words, released.signal_check());
            }();
            auto [array, data] = new_array<std::uint8_t>(
                {static_cast<npy_intp>(m), static_cast<npy_intp>(m)}, NPY_BOOL);
            std::copy(matrix.begin(), matrix.end(), data);
            return array.release();
        }
        const Pair pair = two_sets(a, b, levels);
        const std::vector<std::uint8_t> result = pauli::commutes(pair.a, pair.b);
        auto [array, data] = new_array<std::uint8_t>({static_cast<npy_intp>(result.size())}, NPY_BOOL);
        std::copy(result.begin(), result.end(), data);
        return array.release();
    });
}

/// The converted arguments of structure_constants and anticommutator_constants.
struct Analysis {
    pauli::WordTable words;
    pauli::ConstantsOptions options;

    // The length of the result's first axis. The stop row is not included: rows 2 to 5 of 10 words
    // make 3 rows, so structure_constants reports the shape (3, 10, 10).
    std::size_t rows() const { return options.row_stop - options.row_start; }
};

Analysis parse_analysis(PyObject* args, PyObject* kwargs, const char* format) {
    PyRef rest;
    const unsigned levels = take_levels(kwargs, rest);
    static const char* const keywords[] = {"words", "sparse", "rows", "check_closure", nullptr};
    PyObject* words = nullptr;
    // An optional argument that is not given leaves its slot untouched, so these initial values
    // are the defaults. They are borrowed references, like those the parser stores, and need no
    // release.
    PyObject* sparse = Py_True;
    PyObject* rows = Py_None;
    PyObject* check_closure = Py_True;
    parse(args, kwargs, format, keywords, &words, &sparse, &rows, &check_closure);
    ensure_numpy();
    Analysis analysis;
    analysis.options.sparse = to_flag(sparse, "sparse");
    analysis.options.check_closure = to_flag(check_closure, "check_closure");
    // The rows are handled in two steps. The request is read before the words are converted, so an
    // argument it refuses costs no conversion; the range can be settled later, because it depends
    // on the number of words.
    const RowRequest requested = to_row_request(rows);
    analysis.words = to_words(words, "words", levels).table;
    const RowRange range = to_row_range(requested, analysis.words.size());
    analysis.options.row_start = range.start;
    analysis.options.row_stop = range.stop;
    return analysis;
}

/// Runs `analyse(words, options)` without the GIL, Ctrl-C reaching it through
/// options.check_cancelled.
template <class Options, class Analyse>
auto without_gil(const pauli::WordTable& words, Options& options, Analyse analyse) {
    // The scope of released is the time without the GIL, and it ends on an exception too. The
    // return value is built inside it, so analyse must return plain C++ data and touch no Python
    // object; the callers convert to Python after this returns.
    GilReleased released;
    options.check_cancelled = released.signal_check();
    return analyse(words, options);
}

PyObject* structure_constants(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        Analysis analysis = parse_analysis(args, kwargs, "O|$OOO:structure_constants");
        const std::size_t m = analysis.words.size();
        tensors::CoefficientTensor c =
            without_gil(analysis.words, analysis.options, pauli::structure_constants);
        // The tensor is moved into the conversion, so c must not be used afterwards. The last two
        // axes run over all m words even when a range of rows was asked for.
        return to_python(std::move(c), analysis.options.sparse, {analysis.rows(), m, m}).release();
    });
}

PyObject* anticommutator_constants(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        Analysis analysis = parse_analysis(args, kwargs, "O|$OOO:anticommutator_constants");
        const std::size_t m = analysis.words.size();
        tensors::AnticommutatorTensors at = without_gil(analysis.words, analysis.options,
                                                       pauli::anticommutator_constants);
        const bool sparse = analysis.options.sparse;
        // The two tensors differ in order: a has an axis for the row and two for words, t has one
        // for the row and one for words. Both cover the same rows, so their first axes have equal
        // length.
        PyRef a = to_python(std::move(at.a), sparse, {analysis.rows(), m, m});
        PyRef t = to_python(std::move(at.t), sparse, {analysis.rows(), m});
        return checked(PyTuple_Pack(2, a.get(), t.get())).release();
    });
}

PyObject* lie_closure(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        PyRef rest;
        const unsigned levels = take_levels(kwargs, rest);
        static const char* const keywords[] = {"words", "max_dim", nullptr};
        PyObject* words = nullptr;
        PyObject* max_dim = Py_None;
        parse(args, kwargs, "O|$O:lie_closure", keywords, &words, &max_dim);
        ensure_numpy();
        pauli::ClosureOptions options;
        // None keeps the default that ClosureOptions sets, so the default is kept in one place,
        // the core.
        if (max_dim != Py_None) options.max_dim = to_count(max_dim, "max_dim", 0);
        const pauli::WordTable generators = to_words(words, "words", levels).table;
        if (levels == 2) {
            // The core has one closure function for qubits and another for larger d, and each
            // branch picks the to_codes overload that suits its result. The conversion runs after
            // without_gil has returned, so the GIL is held again when the array is created.
            return to_codes(without_gil(generators, options, pauli::lie_closure)).release();
        }
        return to_codes(without_gil(generators, options, pauli::qudit_lie_closure)).release();
    });
}

/// A power of two's exponent, or -1.
int exponent_of(npy_intp side) {
    // A power of two has a single bit set, so side & (side - 1) is zero: 8 & 7 is 0, which gives
    // 3, while 6 & 5 is 4, which gives -1. Zero would pass the bit test, and counting its trailing
    // zeros is undefined, hence the test for side < 1. A side of 1 gives 0.
    if (side < 1 || (side & (side - 1)) != 0) return -1;
    return __builtin_ctzll(static_cast<unsigned long long>(side));
}

/// n with side = d^n, or -1.
int exponent_of(npy_intp side, unsigned d) {
    if (d == 2) return exponent_of(side);
    // Zero must be turned away here, since 0 % d is 0 and the loop would not end; for the same
    // reason d must be at least 2. The loop divides out factors of d: 27 with d = 3 leaves 1 and
    // gives 3, while 18 goes to 6, then 2, and gives -1.
    if (side < 1) return -1;
    int n = 0;
    for (; side % d == 0; side /= d) ++n;
    return side == 1 ? n : -1;
}

PyObject* expand(PyObject*, PyObject* args, PyObject* kwargs) {
    return tensors_barrier([&] {
        PyRef rest;
        const unsigned levels = take_levels(kwargs, rest);
        static const char* const keywords[] = {"matrices", nullptr};
        PyObject* matrices = nullptr;
        parse(args, kwargs, "O:expand", keywords, &matrices);
        ensure_numpy();
        // Any strides (a broadcast view is read where it lies), native complex128.
        PyRef array = checked(PyArray_FROMANY(matrices, NPY_CDOUBLE, 0, 0, NPY_ARRAY_ALIGNED));
        PyArrayObject* a = as_array(array.get());
        const int ndim = PyArray_NDIM(a);
        const npy_intp side = ndim >= 2 ? PyArray_DIM(a, ndim - 1) : 0;
        const int qubits = exponent_of(side, levels);
        // The order of the tests matters: ndim < 2 comes first, because PyArray_DIM(a, ndim - 2)
        // would otherwise index before the first axis. In that case side was set to 0 above.
        if (ndim < 2 || PyArray_DIM(a, ndim - 2) != side || qubits < 0) {
            PyRef shape = checked(PyObject_GetAttrString(array.get(), "shape"));
            if (levels != 2) {
                raise_error(PyExc_ValueError,
                            "matrices must have shape (..., d**n, d**n), a square side that is a "
                            "power of d = %u; got %S",
                            levels, shape.get());
            }
            raise_error(PyExc_ValueError,
                        "matrices must have shape (..., 2**n, 2**n), a square side that is a "
                        "power of 2; got %S",
                        shape.get());
        }
        // The byte offset of each matrix, the leading indices in C order.
        std::size_t count = 1;
        for (int d = 0; d < ndim - 2; ++d) count *= static_cast<std::size_t>(PyArray_DIM(a, d));
        std::vector<std::ptrdiff_t> offsets(count);
        for (std::size_t m = 0; m < count; ++m) {
            std::size_t rest = m;
            std::ptrdiff_t offset = 0;
            // Splits m into one index per leading axis, the last of them varying fastest. For the
            // shape (2, 3, 4, 4) and m = 4, the axis of 3 gets 4 % 3 = 1 and leaves 1, and the
            // axis of 2 gets 1. The offset is signed because strides may be negative. An extent of
            // 0 cannot reach the division, as count is then 0.
            for (int d = ndim - 3; d >= 0; --d) {
                const auto extent = static_cast<std::size_t>(PyArray_DIM(a, d));
                offset += static_cast<std::ptrdiff_t>(rest % extent) * PyArray_STRIDE(a, d);
                rest /= extent;
            }
            offsets[m] = offset;
        }
        const auto size = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
        ensure_result_fits(checked_mul(count, size), sizeof(Complex));
        // The result keeps the leading axes and merges the last two into one: (5, 4, 4) becomes
        // (5, 16). The copy takes ndim - 1 extents, and the last of these is overwritten.
        std::vector<npy_intp> dims(PyArray_DIMS(a), PyArray_DIMS(a) + ndim - 1);
        dims.back() = static_cast<npy_intp>(size);
        auto [out, data] = new_array<Complex>(dims, NPY_CDOUBLE);
        const std::span<Complex> coefficients(data, count * size);
        // Read with the GIL held: the entries may be the caller's own.
        pauli::gather({static_cast<const std::byte*>(PyArray_DATA(a)), offsets,
                       PyArray_STRIDE(a, ndim - 2), PyArray_STRIDE(a, ndim - 1),
                       static_cast<std::size_t>(qubits), levels},
                      coefficients);
        // The input is let go while the GIL is still held, as dropping a reference requires it. If
        // NumPy had to make a converted copy, its memory can go back before the long step. From
        // here on a and the offsets must not be used; the sizes needed below are in locals.
        array = PyRef();
        {
            // The transform works in place on the new array, which has not been handed to anyone
            // yet, so no Python code can change it while the GIL is released. The inner scope
            // takes the GIL back before the result is returned.
            GilReleased released;
            pauli::transform(coefficients, static_cast<std::size_t>(qubits),
                             released.signal_check(), levels);
        }
        return out.release();
    });
}

constexpr int flags = METH_VARARGS | METH_KEYWORDS;

// The records live for the rest of the process.
PyMethodDef functions[] = {
    {"labels", as_method<labels>(), flags, pauli_docs::labels},
    {"codes", as_method<codes>(), flags, pauli_docs::codes},
    {"matrices", as_method<matrices>(), flags, pauli_docs::matrices},
    {"multiply", as_method<multiply>(), flags, pauli_docs::multiply},
    {"commutes", as_method<commutes>(), flags, pauli_docs::commutes},
    {"structure_constants", as_method<structure_constants>(), flags, pauli_docs::structure_constants},
    {"anticommutator_constants", as_method<anticommutator_constants>(), flags,
     pauli_docs::anticommutator_constants},
    {"lie_closure", as_method<lie_closure>(), flags, pauli_docs::lie_closure},
    {"expand", as_method<expand>(), flags, pauli_docs::expand},
    {nullptr, nullptr, 0, nullptr},
};

// The 0 is the size of the per-module state: none is asked for. The four nulls stand for the slots
// and for the traverse, clear and free hooks, which a module without state does not need.
PyModuleDef definition = {
    PyModuleDef_HEAD_INIT, "zolva.pauli", pauli_docs::pauli_module, 0, functions,
    nullptr,               nullptr,       nullptr,            nullptr,
};

}  // namespace

// The one name here with external linkage. The functions above sit in the unnamed namespace and
// are reached from Python through the method table that the definition points to.
void add_pauli_submodule(PyObject* parent) { add_submodule(parent, definition, "pauli"); }

}  // namespace zolva::binding
