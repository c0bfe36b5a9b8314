/*
 * Carries failures across the border between C++ and Python in both directions.
 * raise_internal_error turns a message and a location into a pending InternalError, while
 * fail_python_api prints a pending Python error and throws it on as a C++ error.
 */
#include "common/internal_error.hpp"

#include "base/error.hpp"

namespace zolva::binding {

namespace {

constexpr const char* generic_message = "internal error without a message";

/// The class lives for the rest of the process once created.
PyObject* internal_error_class() {
    static PyObject* cls = nullptr;
    if (cls == nullptr) cls = PyErr_NewException("zolva.InternalError", PyExc_BaseException, nullptr);
    return cls;
}

}  // namespace

void raise_internal_error(const std::string& message, const std::source_location& where) {
    const char* text = message.empty() ? generic_message : message.c_str();
    // Creating the class calls into Python, which must not start with an older error pending.
    PyErr_Clear();
    PyObject* cls = internal_error_class();
    if (cls == nullptr) return;  // creating the class failed; its error stays pending
    PySys_FormatStderr("zolva: internal error: %s (%s:%u)\n", text, where.file_name(),
                       static_cast<unsigned>(where.line()));
    PyErr_Clear();
    PyErr_SetString(cls, text);
}

void fail_python_api(const char* message, std::source_location where) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type != nullptr) {
        PyErr_NormalizeException(&type, &value, &traceback);
        PyErr_Display(type, value, traceback);
    }
    // PyErr_Fetch handed over these references and PyErr_Display does not consume them, so they
    // are released here, before the throw.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
    throw zolva::Error(message, where);
}

}  // namespace zolva::binding
