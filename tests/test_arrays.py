"""Matrices crossing into and out of the module: result arrays, argument checks, reading any
memory layout by (row, column) position, and read-only marking of inputs during a call."""

import math

import numpy as np
import pytest

import zolva
from helpers import PAULI, assert_internal_error, column

MISMATCH = "Shape Mismatch:\n from=(dim={dim}, dtype={name}), to=(dim=2, dtype=Complex64)"


class ArraySubclass(np.ndarray):
    pass


class Outer:
    class Inner:
        pass


def values(shape):
    """Distinct non-zero complex128 entries in C order (none small enough to be dropped)."""
    k = np.arange(1, math.prod(shape) + 1, dtype=np.float64)
    return (k + 1j * (k * k + 0.5)).reshape(shape)



# Identity first, so that a 2x2 coefficient matrix holds one coefficient per generator.
PAULI4 = [np.eye(2, dtype=np.complex128)] + PAULI


def unit(side, position):
    matrix = np.zeros((side, side), dtype=np.complex128)
    matrix.flat[position] = 1
    return matrix



def outcome(call):
    """("ok", result) or ("InternalError", message): how a call ends."""
    try:
        return ("ok", call())
    except Exception:
        raise
    except BaseException as error:
        assert type(error).__name__ == "InternalError"
        return ("InternalError", str(error))


# ---------------------------------------------------------------------------------------
# Probes: operations whose result shows every element of one argument in row-major order


def read_as_l_a(x):
    """The elements of x in row-major order, as su_commutator reads them from l_a."""
    count = x.shape[0] * x.shape[1]
    side = max(1, math.isqrt(max(count - 1, 0)) + 1)
    units = [unit(side, p) for p in range(side * side)]
    table = {(p, 0): (p, 1) for p in range(count)}
    result = zolva.su_commutator(x, np.ones((1, 1), dtype=np.complex128), table, units)
    flat = result.ravel()
    assert not flat[count:].any()
    return flat[:count]


def read_as_l_b(x):
    """The elements of x in row-major order, as cross reads them from l_b."""
    count = x.shape[0] * x.shape[1]
    table = {(0, p): (p, 1) for p in range(count)}
    return zolva.cross(np.ones((count, 1), dtype=np.complex128), x, table).ravel()


def read_as_basis_item(x):
    """The square matrix x, as su_commutator reads it as the second basis matrix."""
    one = np.ones((1, 1), dtype=np.complex128)
    filler = np.zeros(x.shape, dtype=np.complex128)
    return zolva.su_commutator(one, one, {(0, 0): (1, 1)}, [filler, x])


# ---------------------------------------------------------------------------------------
# Layouts: each returns an array holding the same values as the C-contiguous matrix m


def _filled(view, m):
    view[...] = m
    return view


def _structured(shape, complex_type):
    return np.zeros(shape, dtype=[("x", "i1"), ("z", complex_type)])["z"]


LAYOUTS = {
    "c-order": lambda m: m.copy(),
    "fortran": np.asfortranarray,
    "transposed": lambda m: np.ascontiguousarray(m.T).T,
    "reversed-rows": lambda m: np.ascontiguousarray(m[::-1])[::-1],
    "reversed-columns": lambda m: np.ascontiguousarray(m[:, ::-1])[:, ::-1],
    "reversed-both": lambda m: np.ascontiguousarray(m[::-1, ::-1])[::-1, ::-1],
    "transposed-reversed": lambda m: _filled(
        np.zeros(m.shape[::-1], dtype=np.complex128).T[::-1], m),
    "stepped": lambda m: _filled(
        np.zeros((2 * m.shape[0], 2 * m.shape[1]), dtype=np.complex128)[::2, ::2], m),
    "stepped-negative": lambda m: _filled(
        np.zeros((3 * m.shape[0], 2 * m.shape[1]), dtype=np.complex128)[::-3, ::-2], m),
    "stepped-transposed": lambda m: _filled(
        np.zeros((2 * m.shape[1], 3 * m.shape[0]), dtype=np.complex128)[::2, ::3].T, m),
    "slice-of-3d": lambda m: _filled(np.zeros((2,) + m.shape, dtype=np.complex128)[1], m),
    "last-axis-of-3d": lambda m: _filled(
        np.zeros(m.shape + (2,), dtype=np.complex128)[:, :, 1], m),
    "structured-field": lambda m: _filled(_structured(m.shape, "c16"), m),
    "structured-field-transposed": lambda m: _filled(_structured(m.shape[::-1], "c16").T, m),
    "big-endian": lambda m: m.astype(">c16"),
    "big-endian-fortran": lambda m: np.asfortranarray(m.astype(">c16")),
    "big-endian-reversed": lambda m: _filled(np.zeros(m.shape, dtype=">c16")[::-1, ::-1], m),
    "big-endian-structured-field": lambda m: _filled(_structured(m.shape, ">c16"), m),
    "subclass": lambda m: m.copy().view(ArraySubclass),
    "subclass-fortran": lambda m: np.asfortranarray(m).view(ArraySubclass),
    "read-only": lambda m: _read_only(m.copy()),
}
# The layouts that lie contiguously in column-major order (for at least 2 rows and columns).
COLUMN_MAJOR = {"fortran", "transposed", "big-endian-fortran", "subclass-fortran"}


def _read_only(array):
    array.flags.writeable = False
    return array


def laid_out(layout, m):
    array = LAYOUTS[layout](m)
    assert array.dtype.num == np.dtype(np.complex128).num and array.shape == m.shape
    assert np.array_equal(array, m)
    return array


def test_layouts_have_the_strides_they_are_named_for():
    m = values((3, 4))
    assert laid_out("structured-field", m).strides == (4 * 17, 17)
    assert laid_out("transposed", m).strides == (16, 48)
    assert laid_out("reversed-rows", m).strides[0] < 0
    assert not laid_out("big-endian", m).dtype.isnative
    assert type(laid_out("subclass", m)) is ArraySubclass


COEFFICIENT_SHAPES = [(3, 4), (4, 3), (2, 2), (1, 5), (5, 1), (1, 1)]


@pytest.mark.parametrize("shape", COEFFICIENT_SHAPES, ids=lambda s: f"{s[0]}x{s[1]}")
@pytest.mark.parametrize("layout", LAYOUTS)
def test_l_a_is_read_by_row_major_position(layout, shape):
    m = values(shape)
    assert np.array_equal(read_as_l_a(laid_out(layout, m)), m.ravel())


@pytest.mark.parametrize("shape", COEFFICIENT_SHAPES, ids=lambda s: f"{s[0]}x{s[1]}")
@pytest.mark.parametrize("layout", LAYOUTS)
def test_l_b_is_read_by_row_major_position(layout, shape):
    m = values(shape)
    assert np.array_equal(read_as_l_b(laid_out(layout, m)), m.ravel())


@pytest.mark.parametrize("side", [1, 2, 3])
@pytest.mark.parametrize("layout", LAYOUTS)
def test_basis_matrix_is_read_by_row_and_column(layout, side):
    m = values((side, side))
    result = read_as_basis_item(laid_out(layout, m))
    assert result.shape == m.shape
    assert np.array_equal(result, m)


@pytest.mark.parametrize("shape, make", [
    ((3, 4), lambda: np.broadcast_to(values((1, 4)), (3, 4))),
    ((3, 4), lambda: np.broadcast_to(values((3, 1)), (3, 4))),
    ((2, 2), lambda: np.broadcast_to(np.complex128(2 - 3j), (2, 2))),
    ((2, 3), lambda: np.lib.stride_tricks.as_strided(values((4,)), (2, 3), (16, 16))),
], ids=["zero-row-stride", "zero-column-stride", "all-zero-strides", "overlapping-rows"])
def test_zero_and_overlapping_strides_are_read_by_position(shape, make):
    array = make()
    expected = np.array(array).ravel()
    assert array.shape == shape
    assert np.array_equal(read_as_l_a(array), expected)
    assert np.array_equal(read_as_l_b(array), expected)


def test_big_endian_values_are_converted_not_reinterpreted():
    m = np.array([[1.5 - 2j, -1e300 + 1e-300j], [2.5e-310 + 3j, -7 - 0.125j]],
                 dtype=np.complex128)
    big = m.astype(">c16")
    for read in (read_as_l_a, read_as_l_b, lambda x: read_as_basis_item(x).ravel()):
        assert np.array_equal(read(big), m.ravel())


# ---------------------------------------------------------------------------------------
# The operations and the structure analysis give the same results for any layout


def _operations(a, b, basis):
    f_pair = zolva.get_structure_constants(PAULI4)
    f_triple = {(1, 1, 0): 2, (1, 2, 3): 1j, (3, 3, 0): -0.5, (0, 2, 2): 1.5}
    return [
        zolva.cross(a, b, f_pair),
        zolva.dot(a, b, f_triple),
        zolva.su_commutator(a, b, f_pair, basis),
    ]


@pytest.mark.parametrize("layout", LAYOUTS)
def test_operations_give_the_result_of_a_c_contiguous_copy(layout):
    a = np.array([[0.5, 1j], [-2, 1 + 1j]])
    b = np.array([[1, 2 - 1j], [0.25, -3j]])
    expected = _operations(a, b, PAULI4)
    got = _operations(laid_out(layout, a), laid_out(layout, b),
                      [laid_out(layout, m) for m in PAULI4])
    for left, right in zip(got, expected):
        assert left.shape == right.shape
        assert np.array_equal(left, right)


@pytest.mark.parametrize("analysis", [zolva.get_structure_constants, zolva.get_d_coefficients],
                         ids=["structure", "d-coefficients"])
@pytest.mark.parametrize("layout", LAYOUTS)
def test_analysis_refuses_only_column_major_basis_matrices(layout, analysis):
    basis = [laid_out(layout, m) for m in PAULI4]
    if layout in COLUMN_MAJOR:
        assert_internal_error(lambda: analysis(basis))
    else:
        assert analysis(basis) == analysis(PAULI4)


@pytest.mark.parametrize("position", [0, 2])
def test_one_transposed_matrix_makes_the_analysis_fail(position):
    basis = list(PAULI)
    basis[position] = np.ascontiguousarray(basis[position].T).T
    assert_internal_error(lambda: zolva.get_structure_constants(basis))
    assert_internal_error(lambda: zolva.get_d_coefficients(basis))


@pytest.mark.parametrize("shape", [(1, 3), (3, 1), (1, 2), (2, 1), (1, 1)],
                         ids=lambda s: f"{s[0]}x{s[1]}")
@pytest.mark.parametrize("layout", LAYOUTS)
def test_single_row_or_column_arrives_row_major_whatever_its_strides(layout, shape):
    m = values(shape)
    for analysis in (zolva.get_structure_constants, zolva.get_d_coefficients):
        assert outcome(lambda: analysis([laid_out(layout, m)])) == outcome(lambda: analysis([m]))


def test_single_transposed_row_gives_an_empty_table():
    row = np.ascontiguousarray(values((3, 1))).T
    assert row.shape == (1, 3)
    assert zolva.get_structure_constants([row]) == {}
    assert zolva.get_structure_constants([np.asfortranarray(values((1, 4)))]) == {}


# ---------------------------------------------------------------------------------------
# Result arrays


GENERATOR_CALLS = {
    "sylvester-1": (lambda: zolva.gen_sylvester(1), np.complex128),
    "sylvester-3": (lambda: zolva.gen_sylvester(3), np.complex128),
    "gellmann-2": (lambda: zolva.gen_gellmann(2), np.complex128),
    "gellmann-4": (lambda: zolva.gen_gellmann(4), np.complex128),
    "su2-0": (lambda: zolva.gen_su2(0.0), np.complex128),
    "su2-half": (lambda: zolva.gen_su2(0.5), np.complex128),
    "su2-2": (lambda: zolva.gen_su2(2.0), np.complex128),
    "sl2-0": (lambda: zolva.gen_sl2(0.0), np.float64),
    "sl2-3/2": (lambda: zolva.gen_sl2(1.5), np.float64),
}


def assert_fresh_array(array, dtype):
    assert type(array) is np.ndarray
    assert array.dtype == np.dtype(dtype) and array.dtype.isnative
    assert array.ndim == 2
    assert array.flags.c_contiguous and array.flags.aligned
    assert array.flags.writeable and array.flags.owndata
    assert array.base is None


@pytest.mark.parametrize("call, dtype", GENERATOR_CALLS.values(), ids=GENERATOR_CALLS.keys())
def test_generator_results_are_lists_of_fresh_arrays(call, dtype):
    result = call()
    assert type(result) is list and len(result) > 0
    for array in result:
        assert_fresh_array(array, dtype)


@pytest.mark.parametrize("call, dtype", GENERATOR_CALLS.values(), ids=GENERATOR_CALLS.keys())
def test_writing_into_a_result_array_changes_no_other(call, dtype):
    first = call()
    second = call()
    snapshot = [array.copy() for array in first]
    for i, array in enumerate(first):
        array[...] = 7
        for other, expected in zip(first[:i] + first[i + 1:], snapshot[:i] + snapshot[i + 1:]):
            assert np.array_equal(other, expected)
        array[...] = snapshot[i]
    for array in second:
        array[...] = -5
    assert all(np.array_equal(a, s) for a, s in zip(first, snapshot))
    assert all(np.array_equal(a, s) for a, s in zip(call(), snapshot))
    arrays = first + second
    for i, left in enumerate(arrays):
        for right in arrays[i + 1:]:
            assert not np.shares_memory(left, right)


def test_empty_generator_list_is_a_new_empty_list():
    first = zolva.gen_gellmann(1)
    assert first == [] and type(first) is list
    first.append(1)
    assert zolva.gen_gellmann(1) == []


OPERATION_CALLS = {
    "cross": lambda a, b, basis: zolva.cross(a, b, zolva.get_structure_constants(basis)),
    "dot": lambda a, b, basis: zolva.dot(a, b, zolva.get_d_coefficients(basis)),
    "su_commutator": lambda a, b, basis: zolva.su_commutator(
        a, b, zolva.get_structure_constants(basis), basis),
}


@pytest.mark.parametrize("operation", OPERATION_CALLS.values(), ids=OPERATION_CALLS.keys())
def test_operation_result_is_a_fresh_array_and_inputs_are_unchanged(operation):
    a = column(1, 2j, -1)
    b = column(0.5, 1, 1j)
    basis = [m.copy() for m in PAULI]
    before = [x.copy() for x in [a, b] + basis]
    result = operation(a, b, basis)
    assert_fresh_array(result, np.complex128)
    for x, saved in zip([a, b] + basis, before):
        assert not np.shares_memory(result, x)
        assert np.array_equal(x, saved)
        assert x.flags.writeable


@pytest.mark.parametrize("shape", [(0, 3), (3, 0), (0, 0)], ids=lambda s: f"{s[0]}x{s[1]}")
def test_empty_coefficient_arrays_are_accepted_and_give_empty_results(shape):
    empty = np.zeros(shape, dtype=np.complex128)
    for result in (zolva.cross(empty, column(1), {(0, 0): (0, 1)}),
                   zolva.dot(empty[::-1, ::-1], column(1), {(0, 0, 0): 1})):
        assert_fresh_array(result, np.complex128)
        assert result.shape == shape
    result = zolva.su_commutator(column(1), empty, {(0, 0): (0, 1)}, PAULI)
    assert np.array_equal(result, np.zeros((2, 2)))


# ---------------------------------------------------------------------------------------
# Argument checks


@pytest.fixture(scope="module")
def expected_array_name():
    """The fixed name in the message for an argument that is not an array."""
    with pytest.raises(TypeError) as info:
        zolva.cross([[1]], column(1), {})
    head = "argument 'l_a': 'list' object cannot be converted to '"
    text = str(info.value)
    assert text.startswith(head) and text.endswith("'")
    name = text[len(head):-1]
    assert name and "'" not in name
    return name


# (call with the bad object in place, parameter named in the message)
ARGUMENT_PLACES = {
    "cross-l_a": (lambda x: zolva.cross(x, column(1), {}), "l_a"),
    "cross-l_b": (lambda x: zolva.cross(column(1), x, {}), "l_b"),
    "dot-l_a": (lambda x: zolva.dot(x, column(1), {}), "l_a"),
    "dot-l_b": (lambda x: zolva.dot(column(1), x, {}), "l_b"),
    "su_commutator-l_a": (lambda x: zolva.su_commutator(x, column(1), {}, PAULI), "l_a"),
    "su_commutator-l_b": (lambda x: zolva.su_commutator(column(1), x, {}, PAULI), "l_b"),
    "su_commutator-basis-item": (
        lambda x: zolva.su_commutator(column(1), column(1), {}, [PAULI[0], x]), "basis"),
    "structure-basis-item": (lambda x: zolva.get_structure_constants([x]), "basis"),
    "d-coefficients-basis-item": (
        lambda x: zolva.get_d_coefficients(PAULI + [x]), "basis"),
}

NOT_ARRAYS = {
    "list": ([[1j]], "list"),
    "tuple": (((1j,),), "tuple"),
    "int": (1, "int"),
    "None": (None, "NoneType"),
    "complex128-scalar": (np.complex128(1j), "complex128"),
    "nested-class": (Outer.Inner(), "Outer.Inner"),
    "memoryview": (memoryview(values((2, 2))), "memoryview"),
}


@pytest.mark.parametrize("obj, qualname", NOT_ARRAYS.values(), ids=NOT_ARRAYS.keys())
@pytest.mark.parametrize("call, parameter", ARGUMENT_PLACES.values(), ids=ARGUMENT_PLACES.keys())
def test_not_an_array(call, parameter, obj, qualname, expected_array_name):
    with pytest.raises(TypeError) as info:
        call(obj)
    assert type(info.value) is TypeError
    assert str(info.value) == (f"argument '{parameter}': '{qualname}' object cannot be "
                               f"converted to '{expected_array_name}'")


DTYPES = [
    (np.bool_, "Bool"), (np.int8, "Int8"), (np.uint8, "Uint8"), (np.int16, "Int16"),
    (np.uint16, "Uint16"), (np.int32, "Int32"), (np.uint32, "Uint32"), (np.int64, "Int64"),
    (np.uint64, "Uint64"), (np.longlong, "Int64"), (np.ulonglong, "Uint64"),
    (np.float32, "Float32"), (np.float64, "Float64"), (np.longdouble, "Unknown"),
    (np.complex64, "Complex32"), (np.clongdouble, "Unknown"), (object, "Object"),
    (np.float16, "Unknown"), ("U1", "Unknown"), ("S1", "Unknown"), ("V16", "Unknown"),
    ("M8[s]", "Unknown"), ("m8[s]", "Unknown"), (">f8", "Float64"), (">i4", "Int32"),
    (">c8", "Complex32"), ([("re", "f8"), ("im", "f8")], "Unknown"),
]


def _dtype_id(dtype):
    if isinstance(dtype, list):
        return "structured"
    return np.dtype(dtype).str if isinstance(dtype, str) else np.dtype(dtype).name


@pytest.mark.parametrize("dtype, name", DTYPES, ids=[_dtype_id(d) for d, _ in DTYPES])
def test_wrong_element_type_is_named_in_the_mismatch(dtype, name):
    with pytest.raises(TypeError) as info:
        zolva.cross(column(1), np.zeros((2, 2), dtype=dtype), {})
    assert type(info.value) is TypeError
    assert str(info.value) == "argument 'l_b': " + MISMATCH.format(dim=2, name=name)


RANKS = [
    (lambda: np.array(1j), 0, "Complex64"),
    (lambda: np.zeros(3, dtype=np.complex128), 1, "Complex64"),
    (lambda: np.zeros(0, dtype=np.complex128), 1, "Complex64"),
    (lambda: np.zeros((2, 2, 2), dtype=np.complex128), 3, "Complex64"),
    (lambda: np.zeros((1,) * 5, dtype=np.complex128), 5, "Complex64"),
    (lambda: np.zeros((2, 2, 2), dtype=np.float64), 3, "Float64"),
    (lambda: np.array(1.0, dtype=np.float32), 0, "Float32"),
    (lambda: np.zeros(4, dtype=">c16")[::-1], 1, "Complex64"),
]


@pytest.mark.parametrize("make, dim, name", RANKS,
                         ids=["0d", "1d", "1d-empty", "3d", "5d", "3d-float64", "0d-float32",
                              "1d-big-endian-reversed"])
@pytest.mark.parametrize("call, parameter", ARGUMENT_PLACES.values(), ids=ARGUMENT_PLACES.keys())
def test_wrong_rank_is_named_in_the_mismatch(call, parameter, make, dim, name):
    with pytest.raises(TypeError) as info:
        call(make())
    assert type(info.value) is TypeError
    assert str(info.value) == f"argument '{parameter}': " + MISMATCH.format(dim=dim, name=name)


class DictSubclass(dict):
    pass


NOT_SEQUENCES = {
    "dict": ({0: PAULI[0]}, "dict"),
    "empty-dict": ({}, "dict"),
    "dict-subclass": (DictSubclass(), "DictSubclass"),
    "set": ({1, 2}, "set"),
    "int": (3, "int"),
    "None": (None, "NoneType"),
    "generator": ((m for m in PAULI), "generator"),
    "list-iterator": (iter(PAULI), "list_iterator"),
    "complex-scalar": (np.complex128(1), "complex128"),
}
BASIS_PLACES = {
    "structure": lambda x: zolva.get_structure_constants(x),
    "d-coefficients": lambda x: zolva.get_d_coefficients(x),
    "su_commutator": lambda x: zolva.su_commutator(column(1), column(1), {}, x),
}


@pytest.mark.parametrize("obj, qualname", NOT_SEQUENCES.values(), ids=NOT_SEQUENCES.keys())
@pytest.mark.parametrize("call", BASIS_PLACES.values(), ids=BASIS_PLACES.keys())
def test_basis_not_a_sequence(call, obj, qualname):
    with pytest.raises(TypeError) as info:
        call(obj)
    assert type(info.value) is TypeError
    assert str(info.value) == (
        f"argument 'basis': '{qualname}' object cannot be converted to 'Sequence'")


BAD_ITEMS = {
    "list-holding-list": (lambda: [PAULI[0], [[1, 0], [0, 1]]], "not-array", "list"),
    "str": (lambda: "ab", "not-array", "str"),
    "bytes": (lambda: b"ab", "not-array", "int"),
    "range": (lambda: range(2), "not-array", "int"),
    "tuple-with-None": (lambda: (PAULI[0], None), "not-array", "NoneType"),
    "float64-item": (lambda: [PAULI[0], np.eye(2)], "mismatch", "dim=2, dtype=Float64"),
    "2d-array": (lambda: np.eye(2, dtype=np.complex128), "mismatch", "dim=1, dtype=Complex64"),
    "4d-array": (lambda: np.zeros((1, 2, 2, 2), dtype=np.complex128), "mismatch",
                 "dim=3, dtype=Complex64"),
    "3d-float-array": (lambda: np.zeros((2, 2, 2)), "mismatch", "dim=2, dtype=Float64"),
}


@pytest.mark.parametrize("make, kind, detail", BAD_ITEMS.values(), ids=BAD_ITEMS.keys())
@pytest.mark.parametrize("call", BASIS_PLACES.values(), ids=BASIS_PLACES.keys())
def test_basis_with_a_bad_item(call, make, kind, detail, expected_array_name):
    with pytest.raises(TypeError) as info:
        call(make())
    assert type(info.value) is TypeError
    if kind == "not-array":
        expected = f"'{detail}' object cannot be converted to '{expected_array_name}'"
    else:
        expected = "Shape Mismatch:\n from=(" + detail + "), to=(dim=2, dtype=Complex64)"
    assert str(info.value) == "argument 'basis': " + expected


class TypeErrorSubclass(TypeError):
    pass


class IndexedBasis:
    """A sequence by __len__ and __getitem__; item `fail_at` raises `error`."""

    def __init__(self, items, fail_at=None, error=None, length=None):
        self.items, self.fail_at, self.error, self.length = items, fail_at, error, length

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return len(self.items) if self.length is None else self.length

    def __getitem__(self, index):
        if index == self.fail_at:
            raise self.error
        return self.items[index]


class IteratedBasis:
    """A sequence (it has __getitem__) whose __iter__ yields `items`, then raises `error`
    if one is given; with `at_start`, __iter__ itself raises."""

    def __init__(self, items, error=None, at_start=False):
        self.items, self.error, self.at_start = items, error, at_start

    def __getitem__(self, index):
        raise AssertionError("read by iteration, not by index")

    def __iter__(self):
        if self.at_start:
            raise self.error
        return self._generate()

    def _generate(self):
        yield from self.items
        if self.error is not None:
            raise self.error


ITERATION_ERRORS = {
    "TypeError": (TypeError("no more items"), True),
    "TypeError-subclass": (TypeErrorSubclass("no more items"), False),
    "ValueError": (ValueError("no more items"), False),
    "KeyError": (KeyError("no more items"), False),
}
FAILING_SEQUENCES = {
    "getitem": lambda error: IndexedBasis(PAULI, fail_at=1, error=error),
    "getitem-first": lambda error: IndexedBasis(PAULI, fail_at=0, error=error),
    "iter-call": lambda error: IteratedBasis(PAULI, error, at_start=True),
    "generator-midway": lambda error: IteratedBasis(PAULI[:2], error),
}


@pytest.mark.parametrize("make", FAILING_SEQUENCES.values(), ids=FAILING_SEQUENCES.keys())
@pytest.mark.parametrize("error, prefixed", ITERATION_ERRORS.values(),
                         ids=ITERATION_ERRORS.keys())
@pytest.mark.parametrize("call", BASIS_PLACES.values(), ids=BASIS_PLACES.keys())
def test_error_while_iterating_basis(call, error, prefixed, make):
    with pytest.raises(Exception) as info:
        call(make(error))
    assert type(info.value) is type(error)
    if prefixed:
        assert str(info.value) == "argument 'basis': no more items"
    else:
        assert info.value is error


EQUIVALENT_BASES = {
    "tuple": lambda: tuple(PAULI),
    "3d-array": lambda: np.array(PAULI),
    "3d-array-transposed-axes": lambda: np.ascontiguousarray(
        np.array(PAULI).transpose(1, 2, 0)).transpose(2, 0, 1),
    "indexed-sequence": lambda: IndexedBasis(PAULI),
    "length-raises": lambda: IndexedBasis(PAULI, length=ValueError("no length")),
    "length-raises-type-error": lambda: IndexedBasis(PAULI, length=TypeError("no length")),
    "length-too-small": lambda: IndexedBasis(PAULI, length=1),
    "iterated": lambda: IteratedBasis(PAULI),
}


@pytest.mark.parametrize("make", EQUIVALENT_BASES.values(), ids=EQUIVALENT_BASES.keys())
def test_any_sequence_of_matrices_equals_the_list(make):
    basis = make()
    assert zolva.get_structure_constants(basis) == zolva.get_structure_constants(PAULI)
    assert zolva.get_d_coefficients(make()) == zolva.get_d_coefficients(PAULI)
    a, b = column(1, 2j, 3), column(-1j, 0.5, 2)
    f = zolva.get_structure_constants(PAULI)
    assert np.array_equal(zolva.su_commutator(a, b, f, make()),
                          zolva.su_commutator(a, b, f, PAULI))


def test_structure_constants_of_pauli_basis_from_3d_array_exactly_equal_list():
    expected = zolva.get_structure_constants(PAULI)
    assert sorted(expected) == [(0, 1), (0, 2), (1, 0), (1, 2), (2, 0), (2, 1)]
    got = zolva.get_structure_constants(np.array(PAULI))
    assert got.keys() == expected.keys()
    for key, (k, c) in expected.items():
        assert got[key][0] == k
        assert got[key][1].real == c.real and got[key][1].imag == c.imag


@pytest.mark.parametrize("basis", [[], (), np.zeros((0, 2, 2), dtype=np.complex128)],
                         ids=["list", "tuple", "3d-array"])
def test_empty_basis_is_read_and_refused_by_the_computation(basis):
    assert_internal_error(lambda: zolva.get_structure_constants(basis))
    assert_internal_error(lambda: zolva.su_commutator(column(1), column(1), {}, basis))


# ---------------------------------------------------------------------------------------
# Read-only marking


F_PAIR = {(0, 1): (2, 2j)}

# Each call takes a, b (3x1 columns) and c (2x2); the outcome does not matter here.
MARKING_CALLS = {
    "cross-success": lambda a, b, c: zolva.cross(a, b, F_PAIR),
    "dot-success": lambda a, b, c: zolva.dot(a, b, {(0, 1, 2): 1}),
    "commutator-success": lambda a, b, c: zolva.su_commutator(a, b, F_PAIR, [c, c, c]),
    "structure-success": lambda a, b, c: zolva.get_structure_constants([c] + PAULI),
    "d-coefficients-success": lambda a, b, c: zolva.get_d_coefficients([c]),
    "f_ijk-not-dict": lambda a, b, c: zolva.cross(a, b, f_ijk=5),
    "f_ijk-bad-key-length": lambda a, b, c: zolva.cross(a, b, {(0,): (0, 1)}),
    "f_ijk-negative-index": lambda a, b, c: zolva.dot(a, b, {(-1, 0, 0): 1}),
    "f_ijk-bad-coefficient": lambda a, b, c: zolva.su_commutator(a, b, {(0, 1): (0, "x")}, [c]),
    "l_b-wrong-type": lambda a, b, c: zolva.cross(a, b.real, F_PAIR),
    "l_b-not-array": lambda a, b, c: zolva.dot(a, [1], {}),
    "basis-bad-late-item": lambda a, b, c: zolva.su_commutator(a, b, {}, [c, c, "x"]),
    "basis-not-sequence": lambda a, b, c: zolva.su_commutator(a, b, {}, 5),
    "basis-iteration-raises": lambda a, b, c: zolva.get_structure_constants(
        IndexedBasis([c, c], fail_at=1, error=ValueError("stop"))),
    "commutator-empty-basis": lambda a, b, c: zolva.su_commutator(a, b, {}, []),
    "commutator-target-beyond-basis": lambda a, b, c: zolva.su_commutator(
        a, b, {(0, 1): (7, 1)}, [c]),
    "structure-column-major": lambda a, b, c: zolva.get_structure_constants(
        [c, np.asfortranarray(PAULI[1])]),
    "structure-mixed-sizes": lambda a, b, c: zolva.get_d_coefficients([c, np.eye(3) + 0j]),
    "parse-error": lambda a, b, c: zolva.cross(a, b, F_PAIR, c),
}
ARRAY_KINDS = {
    "ndarray": lambda m: m.copy(),
    "subclass": lambda m: m.copy().view(ArraySubclass),
    "reversed-view": lambda m: np.ascontiguousarray(m[::-1])[::-1],
}


def _marking_inputs(kind):
    make = ARRAY_KINDS[kind]
    return make(column(1, 2j, 3)), make(column(-1, 1, 1j)), make(PAULI[1] + PAULI[2])


@pytest.mark.parametrize("writeable", [True, False], ids=["writeable", "read-only"])
@pytest.mark.parametrize("kind", ARRAY_KINDS)
@pytest.mark.parametrize("call", MARKING_CALLS.values(), ids=MARKING_CALLS.keys())
def test_writeable_flags_are_as_before_after_any_outcome(call, kind, writeable):
    arrays = _marking_inputs(kind)
    for array in arrays:
        array.flags.writeable = writeable
    try:
        call(*arrays)
    except BaseException as error:
        assert isinstance(error, Exception) or type(error).__name__ == "InternalError"
    for array in arrays:
        assert array.flags.writeable is writeable
    if writeable:
        for array in arrays:
            array[0, 0] = 42
            assert array[0, 0] == 42
            if array.base is not None:
                assert array.base.flags.writeable


def test_mixed_flags_each_come_back_as_they_were():
    a, b, c = _marking_inputs("ndarray")
    b.flags.writeable = False
    zolva.su_commutator(a, b, F_PAIR, [c, PAULI[0], c])
    with pytest.raises(TypeError):
        zolva.su_commutator(a, b, F_PAIR, [c, "x"])
    assert_internal_error(lambda: zolva.su_commutator(a, b, F_PAIR, []))
    assert (a.flags.writeable, b.flags.writeable, c.flags.writeable) == (True, False, True)


@pytest.mark.parametrize("writeable", [True, False], ids=["writeable", "read-only"])
def test_one_array_given_twice(writeable):
    a = column(1, 2j, 3)
    copy = a.copy()
    c = PAULI[1] + PAULI[2]
    a.flags.writeable = writeable
    c.flags.writeable = writeable
    assert np.array_equal(zolva.cross(a, a, F_PAIR), zolva.cross(copy, copy, F_PAIR))
    assert np.array_equal(zolva.dot(a, a, {(0, 1, 2): 1}), zolva.dot(copy, copy, {(0, 1, 2): 1}))
    assert zolva.get_structure_constants([c, c]) == {}
    zolva.su_commutator(a, a, F_PAIR, [c, c, c])
    assert_internal_error(lambda: zolva.su_commutator(a, a, {(0, 1): (9, 1)}, [c, c]))
    with pytest.raises(TypeError):
        zolva.get_d_coefficients([c, c, None])
    assert a.flags.writeable is writeable
    assert c.flags.writeable is writeable
    if writeable:
        a[0, 0] = 5
        c[0, 0] = 5


def test_basis_given_as_3d_array_stays_writeable():
    basis = np.array(PAULI)
    zolva.get_structure_constants(basis)
    assert_internal_error(lambda: zolva.get_structure_constants(basis[:, :1, :]))
    assert basis.flags.writeable
    basis[0, 0, 0] = 3
    assert all(item.flags.writeable for item in basis)


def test_view_and_its_base_in_one_call_both_end_writeable():
    a = column(1, 2, 3)
    view = a[::-1]
    zolva.cross(a, view, F_PAIR)
    assert a.flags.writeable and view.flags.writeable
    view[0, 0] = 9
    assert a[2, 0] == 9


class Spy:
    """While the module converts a later argument, records whether the arrays taken so far
    refuse writes."""

    def __init__(self, arrays, value):
        self.arrays, self.value, self.seen = arrays, value, []

    def record(self):
        for array in self.arrays:
            try:
                array[0, 0] = 123
                refused = False
            except ValueError:
                refused = True
            self.seen.append((array.flags.writeable, refused))

    def __index__(self):
        self.record()
        return self.value

    def __complex__(self):
        self.record()
        return complex(self.value)


@pytest.mark.parametrize("operation", ["cross", "dot", "su_commutator"])
def test_arrays_refuse_writes_while_a_key_index_is_read(operation):
    a, b = column(1, 2j, 3), column(-1, 1, 1j)
    spy = Spy([a, b], 0)
    if operation == "dot":
        zolva.dot(a, b, {(spy, 1, 2): 1})
    elif operation == "cross":
        zolva.cross(a, b, {(spy, 1): (2, 1)})
    else:
        zolva.su_commutator(a, b, {(spy, 1): (0, 1)}, PAULI)
    assert spy.seen == [(False, True), (False, True)]
    assert a[0, 0] == 1 and b[0, 0] == -1
    assert a.flags.writeable and b.flags.writeable


def test_arrays_refuse_writes_while_a_coefficient_is_read():
    a, b = column(1, 2j, 3), column(-1, 1, 1j)
    spy = Spy([a, b], 2j)
    result = zolva.cross(a, b, {(0, 1): (2, spy)})
    assert spy.seen == [(False, True), (False, True)]
    assert np.array_equal(result, column(0, 0, 2j))
    assert a.flags.writeable and b.flags.writeable


def test_earlier_basis_items_refuse_writes_while_later_ones_are_fetched():
    a, b = column(1, 0, 0), column(0, 1, 0)
    first = PAULI[0].copy()

    class WatchingBasis:
        def __init__(self):
            self.spy = Spy([a, b, first], 0)

        def __len__(self):
            return 3

        def __getitem__(self, index):
            if index == 1:
                self.spy.record()
            return [first, PAULI[1], PAULI[2]][index]

    basis = WatchingBasis()
    result = zolva.su_commutator(a, b, F_PAIR, basis)
    assert basis.spy.seen == [(False, True)] * 3
    assert np.array_equal(result, 2j * PAULI[2])
    assert np.array_equal(first, PAULI[0]) and first.flags.writeable


def test_a_nested_call_leaves_the_outer_calls_marking_alone():
    a, b = column(1, 2j, 3), column(-1, 1, 1j)
    seen = []

    class NestedIndex:
        def __index__(self):
            inner = zolva.cross(a, b, F_PAIR)
            seen.append((inner[2, 0], a.flags.writeable, b.flags.writeable))
            return 0

    result = zolva.cross(a, b, {(NestedIndex(), 1): (2, 1)})
    assert seen == [(2j, False, False)]
    assert np.array_equal(result, column(0, 0, 1))
    assert a.flags.writeable and b.flags.writeable


@pytest.mark.parametrize("shape", [(2**29, 2**29), (2**58, 1), (1, 2**58)],
                         ids=["square", "column", "row"])
def test_input_too_large_to_copy_fails_cleanly(shape):
    huge = np.lib.stride_tricks.as_strided(np.zeros(1, dtype=np.complex128), shape, (0, 0))
    a = column(1)
    with pytest.raises(BaseException) as info:
        zolva.cross(a, huge, {})
    assert type(info.value).__name__ in ("MemoryError", "InternalError")
    assert a.flags.writeable
    assert np.array_equal(zolva.cross(a, a, {(0, 0): (0, 2)}), column(2))
