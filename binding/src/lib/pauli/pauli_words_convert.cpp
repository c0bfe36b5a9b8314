/*
 * Turns Python objects into word tables and tables back into Python objects. On the way in,
 * to_words picks a reader by d and by the type of the object; the reader checks shape and content,
 * and a WordTable is built from one flat run of bytes. The Words it returns also carries a flag
 * that tells a single bare word from a set. On the way out, to_codes and to_labels create a new
 * Python object and fill it from the table. Errors leave as C++ exceptions, and the code after a
 * raise_error relies on its not returning. The GIL must be held throughout, and NumPy's C API must
 * be loaded first.
 */
#include "pauli_words_convert.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "base/allocation.hpp"
#include "common/numpy_api.hpp"
#include "tensors/tensors_args.hpp"
#include "tensors/tensors_errors.hpp"

namespace zolva::binding {

namespace {

PyArrayObject* as_array(PyObject* object) { return reinterpret_cast<PyArrayObject*>(object); }

/// The code of a label character, or 4.
std::uint8_t code_of_char(Py_UCS4 c) {
    // Letters are matched in upper case, so 'x' gives 4. The value 4 is outside the range of codes
    // and marks a bad character for read_label. The numbering must agree with the string "IXYZ"
    // that to_labels indexes by code.
    switch (c) {
        case 'I': return 0;
        case 'X': return 1;
        case 'Y': return 2;
        case 'Z': return 3;
        default: return 4;
    }
}

/// The codes of a label of `qubits` characters, word i of `name` (or `name` itself).
void read_label(PyObject* text, std::size_t i, bool single, const char* name,
                std::size_t qubits, std::uint8_t* out) {
    // A str stores its characters in 1, 2 or 4 bytes each, and PyUnicode_READ picks the width by
    // kind, so a character outside ASCII is read whole and can be shown in the message. The caller
    // must make sure that the text has at least qubits characters.
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    for (std::size_t q = 0; q < qubits; ++q) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, static_cast<Py_ssize_t>(q));
        out[q] = code_of_char(c);
        if (out[q] == 4) {
            PyRef character = checked(PyUnicode_FromOrdinal(static_cast<int>(c)));
            if (single) {
                raise_error(PyExc_ValueError, "%s has %R at qubit %zu; expected one of 'IXYZ'",
                            name, character.get(), q);
            }
            raise_error(PyExc_ValueError, "%s[%zu] has %R at qubit %zu; expected one of 'IXYZ'",
                        name, i, character.get(), q);
        }
    }
}

Words from_labels(PyObject* sequence, const char* name) {
    // For a list or tuple this is the same object with one more reference, and item points into
    // its storage, so items must outlive the loop. The sequence must be non-empty and start with a
    // str, because item[0] is measured without a check; to_words tests both before it calls.
    PyRef items = checked(PySequence_Fast(sequence, "words must be a sequence"));
    const Py_ssize_t m = PySequence_Fast_GET_SIZE(items.get());
    PyObject** item = PySequence_Fast_ITEMS(items.get());
    const std::size_t qubits = static_cast<std::size_t>(PyUnicode_GET_LENGTH(item[0]));
    if (qubits == 0) raise_error(PyExc_ValueError, "%s[0] is empty; a word has at least one qubit", name);
    // One block for all the words, word i starting at i * qubits: ["XY", "ZI"] becomes 1, 2, 3, 0.
    // The first word sets the length, and each word is compared with it before its characters are
    // written, which keeps the writes within the word's own row.
    std::vector<std::uint8_t> codes(static_cast<std::size_t>(m) * qubits);
    for (Py_ssize_t i = 0; i < m; ++i) {
        if (!PyUnicode_Check(item[i])) {
            raise_error(PyExc_ValueError, "%s[%zd] is a '%s', not a str like %s[0]", name, i,
                        Py_TYPE(item[i])->tp_name, name);
        }
        const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(item[i]));
        if (length != qubits) {
            raise_error(PyExc_ValueError, "%s[%zd] has %zu qubits; %s[0] has %zu", name, i, length,
                        name, qubits);
        }
        read_label(item[i], static_cast<std::size_t>(i), false, name, qubits,
                   codes.data() + static_cast<std::size_t>(i) * qubits);
    }
    return {pauli::WordTable::from_codes(codes, static_cast<std::size_t>(m), qubits), false};
}

Words from_label(PyObject* text, const char* name) {
    const auto qubits = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
    if (qubits == 0) raise_error(PyExc_ValueError, "%s is empty; a word has at least one qubit", name);
    std::vector<std::uint8_t> codes(qubits);
    read_label(text, 0, true, name, qubits, codes.data());
    return {pauli::WordTable::from_codes(codes, 1, qubits), true};
}

/// Codes read as T (int64 or uint64), each checked to be 0 ... 3.
template <class T>
std::vector<std::uint8_t> checked_codes(PyArrayObject* array, std::size_t m, std::size_t qubits,
                                        bool single, const char* name) {
    const T* values = static_cast<const T*>(PyArray_DATA(array));
    std::vector<std::uint8_t> codes(m * qubits);
    for (std::size_t p = 0; p < codes.size(); ++p) {
        const T v = values[p];
        // The test comes before the narrowing to a byte, where 256 would turn into 0 and pass for
        // a valid code. For the unsigned T the first half is simply false.
        if (v < 0 || v > 3) {
            PyRef value = checked(std::is_signed_v<T>
                                      ? PyLong_FromLongLong(static_cast<long long>(v))
                                      : PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(v)));
            if (single) {
                raise_error(PyExc_ValueError,
                            "%s has code %S at qubit %zu; expected 0, 1, 2 or 3 (I, X, Y, Z)", name,
                            value.get(), p);
            }
            // The flat position gives back the word and the qubit: with 3 qubits, p = 7 is qubit 1
            // of word 2. For a single word p is the qubit itself, so the message above uses it
            // directly.
            raise_error(PyExc_ValueError,
                        "%s[%zu] has code %S at qubit %zu; expected 0, 1, 2 or 3 (I, X, Y, Z)",
                        name, p / qubits, value.get(), p % qubits);
        }
        codes[p] = static_cast<std::uint8_t>(v);
    }
    return codes;
}

Words from_codes(PyObject* object, const char* name) {
    // No type is requested, so NumPy's own choice shows what the caller passed. Asking for
    // integers at once could hide floats; this way an array of floats or booleans has a kind other
    // than 'i' or 'u' and is refused below.
    PyRef array = checked(PyArray_FROMANY(object, NPY_NOTYPE, 0, 0, 0));
    PyArrayObject* a = as_array(array.get());
    const int kind = PyArray_DESCR(a)->kind;
    if (kind == 'U') {
        // An array of str: its labels.
        if (PyArray_NDIM(a) > 1) {
            PyRef shape = checked(PyObject_GetAttrString(array.get(), "shape"));
            raise_error(PyExc_ValueError, "%s of str must have shape () or (m,); got %S", name,
                        shape.get());
        }
        PyRef list = checked(PyArray_ToList(a));
        // A 0-d array turns into a bare str and is read as a single word. A 1-d array turns into a
        // list and goes back through to_words, which also refuses an empty one.
        return PyUnicode_Check(list.get()) ? from_label(list.get(), name) : to_words(list.get(), name);
    }
    if (kind != 'i' && kind != 'u') {
        PyRef dtype = checked(PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(a))));
        raise_error(PyExc_TypeError,
                    "%s must be a str, a sequence of str or integer codes; got an array of %S",
                    name, dtype.get());
    }
    const int ndim = PyArray_NDIM(a);
    if (ndim != 1 && ndim != 2) {
        PyRef shape = checked(PyObject_GetAttrString(array.get(), "shape"));
        raise_error(PyExc_ValueError, "%s must have shape (n,) or (m, n); got %S", name, shape.get());
    }
    // One axis means one word: [0, 1, 3] is a word of three qubits, not three words of one qubit.
    const bool single = ndim == 1;
    const auto m = single ? std::size_t{1} : static_cast<std::size_t>(PyArray_DIM(a, 0));
    const auto qubits = static_cast<std::size_t>(PyArray_DIM(a, ndim - 1));
    if (qubits == 0) {
        PyRef shape = checked(PyObject_GetAttrString(array.get(), "shape"));
        raise_error(PyExc_ValueError, "%s must have at least one qubit; got shape %S", name,
                    shape.get());
    }
    if (PyArray_TYPE(a) == NPY_UINT8 && PyArray_IS_C_CONTIGUOUS(a)) {
        // The codes as they are returned: read in place.
        const auto* data = static_cast<const std::uint8_t*>(PyArray_DATA(a));
        std::span<const std::uint8_t> codes(data, m * qubits);
        // A code above 3 is not reported here. The code falls through to the general path, which
        // meets it again and raises the error with its word and qubit.
        const auto bad = std::find_if(codes.begin(), codes.end(), [](std::uint8_t c) { return c > 3; });
        if (bad == codes.end()) return {pauli::WordTable::from_codes(codes, m, qubits), single};
    }
    // The codes as 64-bit integers, then as bytes: NumPy is not asked for memory that
    // no machine has (a broadcast view may stand for any number of words).
    std::uint64_t bytes = 0;
    // Nine bytes per code: eight for the 64-bit copy and one for the byte that is kept. 1000 words
    // of 20 qubits are 20000 codes and count as 180000 bytes.
    if (__builtin_mul_overflow(std::uint64_t{m}, std::uint64_t{qubits}, &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t{9}, &bytes) || bytes > SIZE_MAX) {
        throw std::bad_alloc();
    }
    ensure_fits_in_memory(static_cast<std::size_t>(bytes));
    const bool is_unsigned = kind == 'u';
    // Unsigned input keeps an unsigned type, since a value above the int64 maximum would otherwise
    // turn negative and be misquoted in the error. The flags ask for aligned data in C order,
    // which the flat indexing in checked_codes depends on.
    PyRef cast = checked(PyArray_FROMANY(array.get(), is_unsigned ? NPY_UINT64 : NPY_INT64, 0, 0,
                                         NPY_ARRAY_CARRAY_RO));
    std::vector<std::uint8_t> codes =
        is_unsigned ? checked_codes<std::uint64_t>(as_array(cast.get()), m, qubits, single, name)
                    : checked_codes<std::int64_t>(as_array(cast.get()), m, qubits, single, name);
    return {pauli::WordTable::from_codes(codes, m, qubits), single};
}

/// Exponents read as T (int64 or uint64), reduced mod `levels` as Python's % does.
template <class T>
std::vector<std::uint8_t> reduced_exponents(PyArrayObject* array, std::size_t count,
                                            unsigned levels) {
    const T* values = static_cast<const T*>(PyArray_DATA(array));
    std::vector<std::uint8_t> out(count);
    const auto d = static_cast<T>(levels);
    for (std::size_t p = 0; p < count; ++p) {
        // C++ rounds the quotient towards zero, so -1 % 3 is -1, and adding d gives the 2 that
        // Python returns. The divisor has type T to keep the signed case signed; with an unsigned
        // d a negative value would first wrap around. Exponents outside the range are thus
        // reduced, whereas checked_codes refuses such codes.
        T r = values[p] % d;
        if constexpr (std::is_signed_v<T>) r = r < 0 ? r + d : r;
        out[p] = static_cast<std::uint8_t>(r);
    }
    return out;
}

Words qudit_words(PyObject* object, const char* name, unsigned levels) {
    PyRef array = checked(PyArray_FROMANY(object, NPY_NOTYPE, 0, 0, 0));
    PyArrayObject* a = as_array(array.get());
    const int kind = PyArray_DESCR(a)->kind;
    if (kind != 'i' && kind != 'u') {
        PyRef dtype = checked(PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(a))));
        raise_error(PyExc_TypeError, "%s must be integer exponents for d = %u; got an array of %S",
                    name, levels, dtype.get());
    }
    const int ndim = PyArray_NDIM(a);
    // The number of axes is tested first, so that ndim - 2 is a valid axis in the tests after it.
    // The axis before the last must have length 2, for the rows a and b: (5, 2, 3) is five words
    // on three qudits, and (2, 3) is one.
    if ((ndim != 2 && ndim != 3) || PyArray_DIM(a, ndim - 2) != 2 || PyArray_DIM(a, ndim - 1) == 0) {
        PyRef shape = checked(PyObject_GetAttrString(array.get(), "shape"));
        raise_error(PyExc_ValueError,
                    "%s must have shape (m, 2, n) or (2, n), n >= 1, for d = %u (rows a and b "
                    "of exponents); got %S",
                    name, levels, shape.get());
    }
    const bool single = ndim == 2;
    const auto m = single ? std::size_t{1} : static_cast<std::size_t>(PyArray_DIM(a, 0));
    const auto qudits = static_cast<std::size_t>(PyArray_DIM(a, ndim - 1));
    // As 64-bit integers, then as bytes: no memory is asked for that no machine has.
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    // Each word has 2n exponents, and each exponent counts nine bytes, eight in the 64-bit copy
    // and one in the result. Four words on three qudits give 24 exponents and 216 bytes. Once this
    // passes, count also fits in a size_t, which the conversion to n below needs.
    if (__builtin_mul_overflow(std::uint64_t{m}, std::uint64_t{2 * qudits}, &count) ||
        __builtin_mul_overflow(count, std::uint64_t{9}, &bytes) || bytes > SIZE_MAX) {
        throw std::bad_alloc();
    }
    ensure_fits_in_memory(static_cast<std::size_t>(bytes));
    const bool is_unsigned = kind == 'u';
    PyRef cast = checked(PyArray_FROMANY(array.get(), is_unsigned ? NPY_UINT64 : NPY_INT64, 0, 0,
                                         NPY_ARRAY_CARRAY_RO));
    const auto n = static_cast<std::size_t>(count);
    std::vector<std::uint8_t> exponents =
        is_unsigned ? reduced_exponents<std::uint64_t>(as_array(cast.get()), n, levels)
                    : reduced_exponents<std::int64_t>(as_array(cast.get()), n, levels);
    return {pauli::WordTable::from_exponents(exponents, m, qudits, levels), single};
}

}  // namespace

unsigned to_levels(PyObject* d) {
    const double levels = to_count(d, "d", 2);
    // The limit is tested while the value is still a double. Converting a double that is out of
    // range for unsigned is undefined, so a huge d must be turned away before the cast.
    if (levels > pauli::max_levels) {
        raise_error(PyExc_ValueError,
                    "d must be at most %u (a qudit word keeps its exponents as bytes); got %R",
                    pauli::max_levels, d);
    }
    return static_cast<unsigned>(levels);
}

Words to_words(PyObject* words, const char* name, unsigned levels) {
    // This comes before the tests for str, so labels are not read for a d other than 2:
    // qudit_words refuses them with a TypeError, as their array is not of an integer kind.
    if (levels != 2) return qudit_words(words, name, levels);
    if (PyUnicode_Check(words)) return from_label(words, name);
    if (PyList_Check(words) || PyTuple_Check(words)) {
        const Py_ssize_t m = PySequence_Size(words);
        // Without this check the next line would read item 0 of an empty sequence. The first item
        // alone decides the route: a str leads to from_labels, which checks the rest, and anything
        // else, such as nested lists of integers, goes to NumPy in from_codes.
        if (m == 0) raise_error(PyExc_ValueError, "%s must hold at least one word", name);
        PyObject* first = PyList_Check(words) ? PyList_GET_ITEM(words, 0) : PyTuple_GET_ITEM(words, 0);
        if (PyUnicode_Check(first)) return from_labels(words, name);
    }
    return from_codes(words, name);
}

namespace {

/// Qubit words (a WordTable or KeyedWords) as a uint8 array of codes, shape (m, n).
template <class QubitWords>
PyRef qubit_codes(const QubitWords& words) {
    npy_intp dims[2] = {static_cast<npy_intp>(words.size()), static_cast<npy_intp>(words.qubits())};
    // The memory is not initialised, so write_codes has to fill all m * n bytes. The type and
    // layout are those that from_codes reads in place, so codes that were returned once can be
    // passed back without a 64-bit copy.
    PyRef array = checked(PyArray_SimpleNew(2, dims, NPY_UINT8));
    auto* data = static_cast<std::uint8_t*>(PyArray_DATA(as_array(array.get())));
    words.write_codes({data, words.size() * words.qubits()});
    return array;
}

}  // namespace

PyRef to_codes(const pauli::WordTable& words) {
    if (words.levels() != 2) {
        // The shape (m, 2, n) is one that qudit_words accepts, so the result can be passed back in
        // with the same d. With a single word the first axis remains, with length 1.
        npy_intp dims[3] = {static_cast<npy_intp>(words.size()), 2,
                            static_cast<npy_intp>(words.qubits())};
        PyRef array = checked(PyArray_SimpleNew(3, dims, NPY_INT64));
        auto* data = static_cast<std::int64_t*>(PyArray_DATA(as_array(array.get())));
        words.write_exponents({data, words.size() * 2 * words.qubits()});
        return array;
    }
    return qubit_codes(words);
}

PyRef to_codes(const pauli::KeyedWords& words) { return qubit_codes(words); }

PyRef to_labels(const pauli::WordTable& words) {
    PyRef list = checked(PyList_New(static_cast<Py_ssize_t>(words.size())));
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A maximum character of 127 gives a compact ASCII string of one byte per character, which
        // is why it can be filled through a char pointer. The words must be of d = 2, with codes
        // from 0 to 3, since the code indexes a string of four letters.
        PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(words.qubits()), 127);
        if (text == nullptr) throw PythonError{};
        auto* chars = static_cast<char*>(PyUnicode_DATA(text));
        for (std::size_t q = 0; q < words.qubits(); ++q) chars[q] = "IXYZ"[words.code(i, q)];
        // PyList_SET_ITEM takes over the reference to text, so it must not be released here.
        // PyList_New leaves its slots null, and the list is returned only after the loop has
        // filled each of them.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text);
    }
    return list;
}

}  // namespace zolva::binding
