#include "tensors/tensors_args.hpp"

#include <cmath>
#include <limits>

#include "common/interned_name.hpp"
#include "common/numpy_api.hpp"
#include "common/py_ref.hpp"
#include "tensors/tensors_errors.hpp"

namespace zolva::binding {

namespace {

InternedName as_integer_ratio_name{"as_integer_ratio"};
InternedName start_name{"start"};
InternedName stop_name{"stop"};
InternedName step_name{"step"};

/// Real numbers: what has an index or a float conversion, complex numbers (Python's and
/// NumPy's, which convert to float with a warning) excepted. NumPy's API must be loaded.
bool is_real_number(PyObject* object) {
    if (PyComplex_Check(object) || PyArray_IsScalar(object, ComplexFloating)) return false;
    if (PyIndex_Check(object)) return true;
    const PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
    return number != nullptr && number->nb_float != nullptr;
}

/// `value` (a non-negative Python int) as a double: infinite beyond the largest.
double to_size(PyObject* value) {
    const double size = PyLong_AsDouble(value);
    if (size == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw PythonError{};
        PyErr_Clear();
        return HUGE_VAL;
    }
    return size;
}

bool is_negative(PyObject* value) {
    PyRef zero = checked(PyLong_FromLong(0));
    const int below = PyObject_RichCompareBool(value, zero.get(), Py_LT);
    if (below < 0) throw PythonError{};
    return below == 1;
}

[[noreturn]] void fail_spin_value(PyObject* object) {
    raise_error(PyExc_ValueError, "j must be a non-negative integer or half-integer; got %R", object);
}

/// 2j from the exact ratio p/q of j: q must be 1 or 2.
PyRef twice_from_ratio(PyObject* object, PyObject* ratio) {
    if (!PyTuple_Check(ratio) || PyTuple_GET_SIZE(ratio) != 2) fail_spin_value(object);
    PyObject* numerator = PyTuple_GET_ITEM(ratio, 0);
    PyObject* denominator = PyTuple_GET_ITEM(ratio, 1);
    if (!PyLong_Check(numerator) || !PyLong_Check(denominator)) fail_spin_value(object);
    const long q = PyLong_AsLong(denominator);
    if (q == -1 && PyErr_Occurred()) PyErr_Clear();  // huge: not 1 or 2
    if (q == 2) return PyRef::borrow(numerator);
    if (q != 1) fail_spin_value(object);
    PyRef two = checked(PyLong_FromLong(2));
    return checked(PyNumber_Multiply(numerator, two.get()));
}

/// 2j of a j that has no index, as a Python int; null for a valid j whose 2j is beyond
/// any double (matrices no memory holds).
PyRef twice_of_real(PyObject* object) {
    const double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) throw PythonError{};
    if (!std::isfinite(value)) fail_spin_value(object);
    // A float is exact as it is; a Fraction, Decimal or long double is read exactly
    // through its ratio, so that 1/2 + 1e-30 is not taken for 1/2.
    if (!PyFloat_Check(object)) {
        PyRef method(PyObject_GetAttr(object, as_integer_ratio_name.get()));
        if (method) {
            PyRef ratio = checked(PyObject_CallNoArgs(method.get()));
            return twice_from_ratio(object, ratio.get());
        }
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError{};
        PyErr_Clear();  // no exact ratio: the float value decides
    }
    const double twice = 2.0 * value;  // exact, or ±inf for |j| near the largest double
    if (std::isinf(twice)) {
        if (twice < 0.0) fail_spin_value(object);
        return PyRef{};
    }
    if (std::floor(twice) != twice) fail_spin_value(object);
    return checked(PyLong_FromDouble(twice));
}

/// An item of `rows` as a signed 64-bit value; false when it is not an integer. Values
/// beyond 64 bits saturate, which puts them out of any range.
bool to_row_bound(PyObject* item, long long& bound) {
    if (!PyIndex_Check(item)) return false;
    PyRef value = checked(PyNumber_Index(item));
    int overflow = 0;
    bound = PyLong_AsLongLongAndOverflow(value.get(), &overflow);
    if (bound == -1 && PyErr_Occurred()) throw PythonError{};
    if (overflow != 0) {
        bound = overflow > 0 ? std::numeric_limits<long long>::max()
                             : std::numeric_limits<long long>::min();
    }
    return true;
}

[[noreturn]] void fail_rows_form(PyObject* rows) {
    raise_error(PyExc_ValueError,
          "rows must be None, (start, stop), or a range or slice of step 1; got %R", rows);
}

/// start, stop and step of a range or slice; a None start or stop keeps its default.
void read_span(PyObject* rows, long long& start, std::optional<long long>& stop) {
    PyRef step = checked(PyObject_GetAttr(rows, step_name.get()));
    long long step_value = 1;
    if (step.get() != Py_None && (!to_row_bound(step.get(), step_value) || step_value != 1)) {
        fail_rows_form(rows);
    }
    PyRef first = checked(PyObject_GetAttr(rows, start_name.get()));
    if (first.get() != Py_None && !to_row_bound(first.get(), start)) fail_rows_form(rows);
    PyRef last = checked(PyObject_GetAttr(rows, stop_name.get()));
    long long last_value = 0;
    if (last.get() != Py_None) {
        if (!to_row_bound(last.get(), last_value)) fail_rows_form(rows);
        stop = last_value;
    }
}

}  // namespace

double to_count(PyObject* object, const char* name, long minimum) {
    if (!PyIndex_Check(object)) {
        raise_error(PyExc_TypeError, "%s must be an integer; got '%s'", name, Py_TYPE(object)->tp_name);
    }
    PyRef value = checked(PyNumber_Index(object));
    PyRef lowest = checked(PyLong_FromLong(minimum));
    const int below = PyObject_RichCompareBool(value.get(), lowest.get(), Py_LT);
    if (below < 0) throw PythonError{};
    if (below == 1) raise_error(PyExc_ValueError, "%s must be at least %ld; got %S", name, minimum, value.get());
    return to_size(value.get());
}

double to_twice_spin(PyObject* object) {
    if (!is_real_number(object)) {
        raise_error(PyExc_TypeError, "j must be a real number; got '%s'", Py_TYPE(object)->tp_name);
    }
    PyRef twice;
    if (PyIndex_Check(object)) {
        PyRef value = checked(PyNumber_Index(object));
        PyRef two = checked(PyLong_FromLong(2));
        twice = checked(PyNumber_Multiply(value.get(), two.get()));
    } else {
        twice = twice_of_real(object);
        if (!twice) return HUGE_VAL;
    }
    if (is_negative(twice.get())) fail_spin_value(object);
    return to_size(twice.get());
}

double to_positive_finite(PyObject* object, const char* name) {
    if (!is_real_number(object)) {
        raise_error(PyExc_TypeError, "%s must be a real number; got '%s'", name, Py_TYPE(object)->tp_name);
    }
    const double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw PythonError{};
        PyErr_Clear();  // an int beyond any float: not finite
    } else if (value > 0.0 && std::isfinite(value)) {
        return value;
    }
    raise_error(PyExc_ValueError, "%s must be a positive finite number; got %R", name, object);
}

bool to_flag(PyObject* object, const char* name) {
    if (PyBool_Check(object)) return object == Py_True;
    if (PyArray_IsScalar(object, Bool)) return PyObject_IsTrue(object) == 1;
    raise_error(PyExc_TypeError, "%s must be True or False; got '%s'", name, Py_TYPE(object)->tp_name);
}

tensors::WeylPhase to_weyl_phase(PyObject* object) {
    if (!PyUnicode_Check(object)) {
        raise_error(PyExc_TypeError, "phase must be a str; got '%s'", Py_TYPE(object)->tp_name);
    }
    if (PyUnicode_CompareWithASCIIString(object, "symmetric") == 0) {
        return tensors::WeylPhase::symmetric;
    }
    if (PyUnicode_CompareWithASCIIString(object, "plain") == 0) return tensors::WeylPhase::plain;
    raise_error(PyExc_ValueError, "phase must be 'symmetric' or 'plain'; got %R", object);
}

RowRequest to_row_request(PyObject* rows) {
    RowRequest request;
    request.rows = rows;
    if (rows == Py_None) return request;
    if (PyTuple_Check(rows)) {
        long long stop = 0;
        if (PyTuple_GET_SIZE(rows) != 2 ||
            !to_row_bound(PyTuple_GET_ITEM(rows, 0), request.start) ||
            !to_row_bound(PyTuple_GET_ITEM(rows, 1), stop)) {
            fail_rows_form(rows);
        }
        request.stop = stop;
    } else if (PyRange_Check(rows) || PySlice_Check(rows)) {
        read_span(rows, request.start, request.stop);
    } else {
        fail_rows_form(rows);
    }
    return request;
}

RowRange to_row_range(const RowRequest& request, std::size_t n) {
    const long long start = request.start;
    const long long stop = request.stop.value_or(static_cast<long long>(n));
    if (start < 0 || stop < start || static_cast<unsigned long long>(stop) > n) {
        raise_error(PyExc_ValueError, "rows must satisfy 0 <= start <= stop <= n = %zu; got %R", n,
                    request.rows);
    }
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(stop)};
}

}  // namespace zolva::binding
