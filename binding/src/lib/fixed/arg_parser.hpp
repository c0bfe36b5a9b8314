// The one argument parser of all functions: required positional-or-keyword parameters.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>

#include "common/py_ref.hpp"

namespace zolva::binding {

/// Fills one slot per parameter, in declared order, or throws PythonError with the
/// TypeError of the first failed check. The caller's keyword dict is never changed.
void parse_arguments(const char* function_name, const char* const* parameters,
                     std::size_t count, PyObject* args, PyObject* kwargs, PyRef* slots);

template <std::size_t N>
std::array<PyRef, N> parse_arguments(const char* function_name,
                                     const std::array<const char*, N>& parameters,
                                     PyObject* args, PyObject* kwargs) {
    std::array<PyRef, N> slots;
    parse_arguments(function_name, parameters.data(), N, args, kwargs, slots.data());
    return slots;
}

/// Runs one argument conversion; a failure whose type is exactly TypeError comes back
/// as TypeError("argument '<name>': <text>"), any other error unchanged.
template <class Convert>
auto convert_argument(const char* parameter, Convert&& convert) -> decltype(convert());

/// Rewrites a pending exactly-TypeError as above; leaves other errors alone.
void name_type_error(const char* parameter);

template <class Convert>
auto convert_argument(const char* parameter, Convert&& convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (const PythonError&) {
        name_type_error(parameter);
        throw;
    }
}

}  // namespace zolva::binding
