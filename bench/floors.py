"""Output floors: the least that producing a result costs, whatever computes it.

- Arrays: numpy.zeros of the result's shapes and dtypes. NumPy takes zeroed memory from
  calloc, which hands out fresh pages without writing them; the kernel zeroes each page
  when it is first written. `zeros_touched` writes one byte a page as well, the floor of
  any result whose non-zero entries reach every page.
- Dicts: the fixed interface's table built in a Python loop from its keys and values,
  precomputed as lists of Python ints and complex numbers: the tuples and the dict are
  made in the loop, nothing else.
"""

import numpy as np

PAGE_BYTES = 4096


def zeros(shapes, dtype):
    """A function making new zeroed arrays of the given shapes."""
    return lambda: [np.zeros(shape, dtype) for shape in shapes]


def zeros_touched(shapes, dtype):
    """zeros, with one byte written in every page of every array."""
    def make():
        arrays = [np.zeros(shape, dtype) for shape in shapes]
        for array in arrays:
            array.reshape(-1).view(np.uint8)[::PAGE_BYTES] = 0
        return arrays
    return make


def table_columns(table):
    """The keys and values of a fixed table as one list of Python scalars per position:
    (i, j, k, c) for a pair table {(i, j): (k, c)}, (i, j, k, v) for a triple table."""
    rows = [key + (value if isinstance(value, tuple) else (value,))
            for key, value in table.items()]
    return [list(column) for column in zip(*rows)] if rows else [[], [], [], []]


def build_pair_table(i, j, k, c):
    table = {}
    for a, b, g, v in zip(i, j, k, c):
        table[(a, b)] = (g, v)
    return table


def build_triple_table(i, j, k, v):
    table = {}
    for a, b, g, x in zip(i, j, k, v):
        table[(a, b, g)] = x
    return table


TABLE_BUILDERS = {"get_structure_constants": build_pair_table,
                  "get_d_coefficients": build_triple_table}
