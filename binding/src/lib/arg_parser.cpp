/*
 * Matches the positional and keyword arguments of a Python call to a function's declared
 * parameters, and words the TypeErrors for calls that do not fit. parse_arguments walks the
 * parameters in declared order and takes keywords out of a private copy, so whatever is left in
 * the copy or in the tuple afterwards is an error. name_type_error works on an error that is
 * already pending and puts the argument's name in front of its text. Both hand their finished text
 * to one helper that sets the TypeError.
 */
#include "arg_parser.hpp"

#include <string>

namespace zolva::binding {

namespace {

/// Sets TypeError(message); the text may hold any character, NUL included.
void set_type_error(const std::string& message) {
    PyRef text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                    "replace"));
    // If the decoding fails, its own error stays pending, so fail() throws PythonError with the
    // indicator set either way.
    if (text) PyErr_SetObject(PyExc_TypeError, text.get());
}

[[noreturn]] void fail(const std::string& message) {
    set_type_error(message);
    throw PythonError{};
}

}  // namespace

// slots must have room for count entries. When a check fails, the slots filled so far keep their
// references until the caller's PyRefs release them.
void parse_arguments(const char* function_name, const char* const* parameters,
                     std::size_t count, PyObject* args, PyObject* kwargs, PyRef* slots) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    // Taken keywords are deleted from a copy, so the caller's dict stays as it was.
    PyRef keywords;
    if (kwargs != nullptr) keywords = checked(PyDict_Copy(kwargs));
    Py_ssize_t positional_used = 0;

    for (std::size_t i = 0; i < count; ++i) {
        const char* name = parameters[i];
        const Py_ssize_t index = static_cast<Py_ssize_t>(i);
        PyObject* by_keyword = nullptr;
        if (keywords) {
            PyRef key = checked(PyUnicode_FromString(name));
            by_keyword = PyDict_GetItemWithError(keywords.get(), key.get());
            // Null means either an absent key or a failed lookup, and the error indicator tells
            // them apart.
            if (by_keyword == nullptr && PyErr_Occurred()) throw PythonError{};
            if (by_keyword != nullptr) {
                if (index < nargs) {
                    fail(std::string(function_name) + " got multiple values for argument: " + name);
                }
                // The slot takes its own reference before the copy drops the entry.
                slots[i] = PyRef::borrow(by_keyword);
                if (PyDict_DelItem(keywords.get(), key.get()) < 0) throw PythonError{};
                continue;
            }
        }
        if (index < nargs) {
            slots[i] = PyRef::borrow(PyTuple_GET_ITEM(args, index));
            ++positional_used;
        } else {
            fail(std::string(function_name) + " missing required positional argument: " + name);
        }
    }

    if (keywords && PyDict_GET_SIZE(keywords.get()) > 0) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        PyDict_Next(keywords.get(), &position, &key, &value);
        PyRef text = checked(PyObject_Str(key));
        Py_ssize_t length = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &length);
        if (utf8 == nullptr) throw PythonError{};
        fail(std::string(function_name) + " got an unexpected keyword argument: " +
             std::string(utf8, static_cast<std::size_t>(length)));
    }

    // The loop reads no positional value past the last parameter: two parameters and three values
    // leave positional_used at 2, below nargs at 3.
    if (positional_used < nargs) {
        fail(std::string(function_name) + " takes at most " + std::to_string(count) +
             " positional argument" + (count == 1 ? "" : "s") + " (" + std::to_string(nargs) +
             " given)");
    }
}

void name_type_error(const char* parameter) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) return;
    PyErr_NormalizeException(&type, &value, &traceback);
    // The comparison is exact, so a subclass of TypeError goes back unchanged; PyErr_Restore takes
    // over the three references.
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, traceback);
        return;
    }
    std::string text;
    if (PyRef str{PyObject_Str(value)}) {
        Py_ssize_t length = 0;
        if (const char* utf8 = PyUnicode_AsUTF8AndSize(str.get(), &length)) {
            text.assign(utf8, static_cast<std::size_t>(length));
        }
    }
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    set_type_error(std::string("argument '") + parameter + "': " + text);
}

}  // namespace zolva::binding
