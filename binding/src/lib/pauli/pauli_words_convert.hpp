// Words of zolva.pauli in and out: str labels over "IXYZ" or integer codes 0 ... 3 in,
// uint8 code arrays and str labels out; for qudits of d >= 3 levels, integer exponents
// (m, 2, n) in and int64 exponent arrays out.
#pragma once

#include <Python.h>

#include "common/py_ref.hpp"
#include "pauli/word_keys.hpp"
#include "pauli/word_table.hpp"

namespace zolva::binding {

/// A set of words, or one word (`single`) standing for a set of one.
struct Words {
    pauli::WordTable table;
    bool single = false;
};

/// One str, a sequence of str of one length, or an integer array-like of shape (n,) or
/// (m, n); ValueError naming `name`, the first bad word and what is wrong with it;
/// TypeError for what is neither str nor integers. For `levels` >= 3: an integer
/// array-like of shape (2, n) or (m, 2, n), entries reduced mod levels. NumPy's C API
/// must be loaded.
Words to_words(PyObject* words, const char* name, unsigned levels = 2);

/// The words as a uint8 array of shape (m, n), or for qudits an int64 array (m, 2, n).
PyRef to_codes(const pauli::WordTable& words);

/// Words kept as keys, as a uint8 array of shape (m, n).
PyRef to_codes(const pauli::KeyedWords& words);

/// The number of levels `d` names: 2 ... pauli::max_levels (TypeError, ValueError).
unsigned to_levels(PyObject* d);

/// The words as a list of str.
PyRef to_labels(const pauli::WordTable& words);

}  // namespace zolva::binding
