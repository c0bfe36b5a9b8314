#include "fixed/dict_convert.hpp"

#include <array>
#include <cstdint>

#include "common/internal_error.hpp"
#include "fixed/scalar_args.hpp"
#include "fixed/type_errors.hpp"

namespace zolva::binding {

namespace {

/// Entries read or written between two checks for pending signals.
constexpr std::size_t entries_per_signal_check = 1 << 16;

/// The tuple `object`, which must hold exactly `length` items.
void require_tuple(PyObject* object, Py_ssize_t length) {
    if (!PyTuple_Check(object)) fail_conversion(object, "PyTuple");
    const Py_ssize_t actual = PyTuple_GET_SIZE(object);
    if (actual != length) {
        PyErr_Format(PyExc_ValueError, "Expected tuple of length %zd, but got tuple of length %zd.",
                     length, actual);
        throw PythonError{};
    }
}

template <std::size_t N>
std::array<std::uint64_t, N> to_key(PyObject* object) {
    require_tuple(object, static_cast<Py_ssize_t>(N));
    std::array<std::uint64_t, N> key{};
    for (std::size_t i = 0; i < N; ++i) {
        key[i] = to_unsigned_index(PyTuple_GET_ITEM(object, static_cast<Py_ssize_t>(i)));
    }
    return key;
}

Complex to_coefficient(PyObject* object) {
    const Py_complex value = PyComplex_AsCComplex(object);
    // A real part of -1.0 is valid unless an error is pending.
    if (value.real == -1.0 && PyErr_Occurred()) throw PythonError{};
    return {value.real, value.imag};
}

/// Walks the dict in its own order, converting key then value; later equal keys win.
template <class Table, class Convert>
Table to_table(PyObject* object, Convert convert_entry) {
    if (!PyDict_Check(object)) fail_conversion(object, "PyDict");
    Table table;
    table.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(object)));
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    std::size_t read = 0;
    while (PyDict_Next(object, &position, &key, &value)) {
        // A table of millions of entries takes a while: let Ctrl-C through.
        if (++read % entries_per_signal_check == 0 && PyErr_CheckSignals() < 0) {
            throw PythonError{};
        }
        // Converting may run Python code that changes the dict; hold the entry meanwhile.
        const PyRef held_key = PyRef::borrow(key);
        const PyRef held_value = PyRef::borrow(value);
        convert_entry(table, held_key.get(), held_value.get());
    }
    return table;
}

PyRef new_index(std::uint64_t index) {
    PyRef object(PyLong_FromUnsignedLongLong(index));
    if (!object) fail_python_api();
    return object;
}

PyRef new_complex(Complex c) {
    PyRef object(PyComplex_FromDoubles(c.real(), c.imag()));
    if (!object) fail_python_api();
    return object;
}

/// The int objects of generator indices, each made once per table: a table names the same
/// few thousand indices millions of times.
class IndexObjects {
public:
    PyObject* get(std::uint64_t index) {
        if (index >= cached_limit) return new_index(index).release();
        if (index >= objects_.size()) objects_.resize(index + 1);
        PyRef& object = objects_[index];
        if (!object) object = new_index(index);
        Py_INCREF(object.get());
        return object.get();
    }

private:
    static constexpr std::uint64_t cached_limit = std::uint64_t{1} << 20;
    std::vector<PyRef> objects_;
};

template <std::size_t N>
PyRef new_key(const std::array<std::uint64_t, N>& key, IndexObjects& indices) {
    PyRef tuple(PyTuple_New(static_cast<Py_ssize_t>(N)));
    if (!tuple) fail_python_api();
    for (std::size_t i = 0; i < N; ++i) {
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), indices.get(key[i]));
    }
    return tuple;
}

/// Builds the dict entry by entry, in the table's order.
template <class Table, class MakeValue>
PyRef to_python_dict(Table&& table, MakeValue make_value) {
    PyRef dict(PyDict_New());
    if (!dict) fail_python_api();
    IndexObjects indices;
    std::size_t written = 0;
    for (const auto& entry : table) {
        if (++written % entries_per_signal_check == 0 && PyErr_CheckSignals() < 0) {
            throw PythonError{};
        }
        PyRef key = new_key(entry.first, indices);
        PyRef value = make_value(entry.second, indices);
        if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) {
            fail_python_api("Failed to set_item on dict");
        }
    }
    table = {};
    return dict;
}

}  // namespace

PairCoefficientMap to_pair_map(PyObject* object) {
    return to_table<PairCoefficientMap>(object, [](PairCoefficientMap& table, PyObject* key,
                                                   PyObject* value) {
        const PairKey pair = to_key<2>(key);
        require_tuple(value, 2);
        const std::uint64_t k = to_unsigned_index(PyTuple_GET_ITEM(value, 0));
        const Complex c = to_coefficient(PyTuple_GET_ITEM(value, 1));
        table.insert_or_assign(pair, PairValue{k, c});
    });
}

TripleCoefficientMap to_triple_map(PyObject* object) {
    return to_table<TripleCoefficientMap>(object, [](TripleCoefficientMap& table, PyObject* key,
                                                     PyObject* value) {
        const TripleKey triple = to_key<3>(key);
        table.insert_or_assign(triple, to_coefficient(value));
    });
}

PyRef to_dict(PairCoefficientList&& table) {
    return to_python_dict(std::move(table), [](const PairValue& entry, IndexObjects& indices) {
        PyRef value(PyTuple_New(2));
        if (!value) fail_python_api();
        PyTuple_SET_ITEM(value.get(), 0, indices.get(entry.k));
        PyTuple_SET_ITEM(value.get(), 1, new_complex(entry.c).release());
        return value;
    });
}

PyRef to_dict(TripleCoefficientList&& table) {
    return to_python_dict(std::move(table),
                          [](const Complex& c, IndexObjects&) { return new_complex(c); });
}

}  // namespace zolva::binding
