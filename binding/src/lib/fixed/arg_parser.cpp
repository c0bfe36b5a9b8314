/*
 * Matches a call's arguments to the declared parameters and reports a mismatch as a TypeError
 * whose text Python itself formats. parse_arguments fills the slots first and checks for leftovers
 * second; name_type_error rewrites a TypeError that a conversion left pending. Both need the GIL,
 * and parse_arguments leaves the error indicator set whenever it throws.
 */
#include "fixed/arg_parser.hpp"

namespace zolva::binding {

// Messages are built as str objects (PyErr_Format, %S, %U), never through UTF-8 buffers,
// so a text holding a lone surrogate or a NUL passes through whole.

void parse_arguments(const char* function_name, const char* const* parameters,
                     std::size_t count, PyObject* args, PyObject* kwargs, PyRef* slots) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    // Taken keywords are deleted from a copy, so the caller's dict stays as it was.
    PyRef keywords;
    if (kwargs != nullptr) keywords = checked(PyDict_Copy(kwargs));
    Py_ssize_t positional_used = 0;

    // For parameters (a, b) and the call f(1, b=2), a comes from the tuple at index 0 and b from
    // the keywords, since index 1 is not below nargs.
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = parameters[i];
        const Py_ssize_t index = static_cast<Py_ssize_t>(i);
        PyObject* by_keyword = nullptr;
        if (keywords) {
            PyRef key = checked(PyUnicode_FromString(name));
            by_keyword = PyDict_GetItemWithError(keywords.get(), key.get());
            if (by_keyword == nullptr && PyErr_Occurred()) throw PythonError{};
            if (by_keyword != nullptr) {
                // A positional value already covers this parameter, as in f(1, a=2).
                if (index < nargs) {
                    PyErr_Format(PyExc_TypeError, "%s got multiple values for argument: %s",
                                 function_name, name);
                    throw PythonError{};
                }
                slots[i] = PyRef::borrow(by_keyword);
                if (PyDict_DelItem(keywords.get(), key.get()) < 0) throw PythonError{};
                continue;
            }
        }
        if (index < nargs) {
            slots[i] = PyRef::borrow(PyTuple_GET_ITEM(args, index));
            ++positional_used;
        } else {
            // This check comes before the one for unknown keywords, so f(1, c=2) on (a, b) reports
            // the missing b and not c.
            PyErr_Format(PyExc_TypeError, "%s missing required positional argument: %s",
                         function_name, name);
            throw PythonError{};
        }
    }

    if (keywords && PyDict_GET_SIZE(keywords.get()) > 0) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        // The key is borrowed from the copy, which outlives the formatting; with several unknown
        // names the first in the dict is reported.
        PyDict_Next(keywords.get(), &position, &key, &value);
        PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument: %S", function_name,
                     key);
        throw PythonError{};
    }

    if (positional_used < nargs) {
        PyErr_Format(PyExc_TypeError, "%s takes at most %zu positional argument%s (%zd given)",
                     function_name, count, count == 1 ? "" : "s", nargs);
        throw PythonError{};
    }
}

void name_type_error(const char* parameter) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) return;
    // C code may leave a class and a bare argument pending; normalizing makes value an instance,
    // whose str() is the message.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    // str() of the error, or an empty text when str() itself fails.
    PyRef text(PyObject_Str(value));
    if (!text) {
        PyErr_Clear();
        text = PyRef(PyUnicode_FromString(""));
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // If even the empty text could not be made, the error from that attempt stays pending instead.
    if (text) PyErr_Format(PyExc_TypeError, "argument '%s': %U", parameter, text.get());
}

}  // namespace zolva::binding
