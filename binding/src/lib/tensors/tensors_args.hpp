// The arguments of zolva.tensors other than the basis: sizes, the spin, the options.
// NumPy's C API must be loaded (ensure_numpy) before any of these runs.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tensors/generators.hpp"

namespace zolva::binding {

/// An integer argument through operator.index: TypeError when it has no index,
/// ValueError below `minimum`. Counted in a double, as the generators' shapes count it:
/// exact for any size that can fit in memory, rounded (infinite beyond any double) for
/// the others, so that their messages still give the bytes.
double to_count(PyObject* object, const char* name, long minimum);

/// 2j for a non-negative integer or half-integer j given as int, float, Fraction or a
/// NumPy scalar, counted as to_count counts: TypeError for what is not a real number,
/// ValueError for other values.
double to_twice_spin(PyObject* object);

/// A positive finite float (ValueError otherwise; TypeError for what is not a number).
double to_positive_finite(PyObject* object, const char* name);

/// True or False (Python's or NumPy's); TypeError for anything else.
bool to_flag(PyObject* object, const char* name);

/// The phase convention of weyl: "symmetric" or "plain" (ValueError otherwise; TypeError
/// for what is not a str).
tensors::WeylPhase to_weyl_phase(PyObject* object);

/// The rows that `rows` asks for: None (all), (start, stop), or a range or slice of step 1
/// (ValueError for other forms). The bounds are read here, through the caller's __index__,
/// before any array is: to_row_range checks them against the basis without running Python.
struct RowRequest {
    PyObject* rows = nullptr;  ///< borrowed, for messages
    long long start = 0;
    std::optional<long long> stop;  ///< none: up to n
};
RowRequest to_row_request(PyObject* rows);

/// The rows [start, stop) of `request` among n, with 0 <= start <= stop <= n; ValueError
/// otherwise.
struct RowRange {
    std::size_t start = 0;
    std::size_t stop = 0;
};
RowRange to_row_range(const RowRequest& request, std::size_t n);

}  // namespace zolva::binding
