"""Coefficient tables as Python dicts: the tables that get_structure_constants and
get_d_coefficients return, and reading f_ijk back for su_commutator, cross and dot.

Pair form: {(i, j): (k, c)}. Triple form: {(i, j, k): c}. Reading errors of exactly
TypeError carry the prefix "argument 'f_ijk': "; every other error passes unchanged.
"""

import cmath
import collections
import operator
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import zolva
from helpers import PAULI, SX, SY, SZ, Index, column

PREFIX = "argument 'f_ijk': "



def unit(n, p):
    v = np.zeros((n, 1), dtype=np.complex128)
    v[p, 0] = 1
    return v


ONES = column(1, 1, 1)


def call_su_commutator(f_ijk):
    return zolva.su_commutator(ONES, ONES, f_ijk, PAULI)


def call_cross(f_ijk):
    return zolva.cross(ONES, ONES, f_ijk)


def call_dot(f_ijk):
    return zolva.dot(ONES, ONES, f_ijk)


PAIR_READERS = {"su_commutator": call_su_commutator, "cross": call_cross}
ALL_READERS = {**PAIR_READERS, "dot": call_dot}


def interpreter_text(fn, value):
    try:
        fn(value)
    except Exception as exc:
        return str(exc)
    raise AssertionError("no error")


# ---------------------------------------------------------------------------------------
# Objects that take part in the conversions
# ---------------------------------------------------------------------------------------



class AsComplex:
    def __complex__(self):
        return 2 - 3j


class AsFloat:
    def __float__(self):
        return 0.25


class ComplexRaisesValueError:
    def __complex__(self):
        raise ValueError("no complex value here")


class TypeErrorSubclass(TypeError):
    pass


class IndexRaisesTypeErrorSubclass:
    def __index__(self):
        raise TypeErrorSubclass("index refused by a subclass")


class KeyTuple(tuple):
    pass


class ValueTuple(tuple):
    pass


class TableDict(dict):
    pass


Pair = collections.namedtuple("Pair", "i j")


# ---------------------------------------------------------------------------------------
# Tables returned by the analysis
# ---------------------------------------------------------------------------------------


@pytest.fixture(params=["gellmann-3", "clock-shift-3", "random-3"])
def basis(request):
    if request.param == "gellmann-3":
        return zolva.gen_gellmann(3)
    if request.param == "clock-shift-3":
        return zolva.gen_sylvester(3)
    rng = np.random.default_rng(9)
    return [rng.standard_normal((3, 3)) + 1j * rng.standard_normal((3, 3)) for _ in range(5)]


def test_structure_constant_dict_form(basis):
    table = zolva.get_structure_constants(basis)
    assert type(table) is dict and table
    for key, value in table.items():
        assert type(key) is tuple and len(key) == 2
        assert all(type(v) is int and v >= 0 for v in key)
        assert type(value) is tuple and len(value) == 2
        assert type(value[0]) is int and 0 <= value[0] < len(basis)
        assert type(value[1]) is complex


def test_d_coefficient_dict_form(basis):
    table = zolva.get_d_coefficients(basis)
    assert type(table) is dict and table
    for key, value in table.items():
        assert type(key) is tuple and len(key) == 3
        assert all(type(v) is int and 0 <= v < len(basis) for v in key)
        assert type(value) is complex


def test_structure_constants_read_back_unchanged(basis):
    table = zolva.get_structure_constants(basis)
    n = len(basis)
    for (i, j), (k, c) in table.items():
        expected = np.zeros((n, 1), dtype=np.complex128)
        expected[k, 0] = c
        got = zolva.cross(unit(n, i), unit(n, j), table)
        np.testing.assert_array_equal(got, expected)
        matrix = zolva.su_commutator(unit(n, i), unit(n, j), table, basis)
        np.testing.assert_allclose(matrix, c * basis[k], rtol=1e-15, atol=0)


def test_d_coefficients_read_back_unchanged(basis):
    table = zolva.get_d_coefficients(basis)
    n = len(basis)
    for (i, j, k), c in table.items():
        # the key itself is the first ordering looked up for row k
        assert zolva.dot(unit(n, i), unit(n, j), table)[k, 0] == c


@pytest.mark.parametrize(
    "c",
    [5e-324j, complex(1.7976931348623157e308, -5e-324), 0.1 + 0.7j],
    ids=["subnormal", "extremes", "inexact"],
)
def test_coefficient_is_read_bit_for_bit(c):
    got = zolva.cross(unit(3, 0), unit(3, 1), {(0, 1): (2, c)})
    assert got[2, 0] == c


# ---------------------------------------------------------------------------------------
# Reading: accepted forms
# ---------------------------------------------------------------------------------------

ACCEPTED_PAIR = {
    "plain": ({(0, 1): (2, 3j)}, 2, 3j),
    "dict-subclass": (TableDict({(0, 1): (2, 3j)}), 2, 3j),
    "tuple-subclass-key": ({KeyTuple((0, 1)): (2, 3j)}, 2, 3j),
    "namedtuple-key": ({Pair(0, 1): (2, 3j)}, 2, 3j),
    "tuple-subclass-value": ({(0, 1): ValueTuple((2, 3j))}, 2, 3j),
    "bool-items": ({(False, True): (True, 3j)}, 1, 3j),
    "numpy-int-items": ({(np.int64(0), np.uint8(1)): (np.intp(2), 3j)}, 2, 3j),
    "index-items": ({(Index(0), Index(1)): (Index(2), 3j)}, 2, 3j),
    "int-coefficient": ({(0, 1): (2, 2)}, 2, 2 + 0j),
    "float-coefficient": ({(0, 1): (2, 0.5)}, 2, 0.5 + 0j),
    "minus-one-float": ({(0, 1): (2, -1.0)}, 2, -1 + 0j),
    "minus-one-int": ({(0, 1): (2, -1)}, 2, -1 + 0j),
    "minus-one-complex": ({(0, 1): (2, -1 + 1j)}, 2, -1 + 1j),
    "numpy-complex": ({(0, 1): (2, np.complex128(1 - 1j))}, 2, 1 - 1j),
    "numpy-float": ({(0, 1): (2, np.float32(0.5))}, 2, 0.5 + 0j),
    "dunder-complex": ({(0, 1): (2, AsComplex())}, 2, 2 - 3j),
    "dunder-float": ({(0, 1): (2, AsFloat())}, 2, 0.25 + 0j),
    "dunder-index": ({(0, 1): (2, Index(7))}, 2, 7 + 0j),
    "bool-coefficient": ({(0, 1): (2, True)}, 2, 1 + 0j),
}


@pytest.mark.parametrize(
    "f_ijk, k, c", list(ACCEPTED_PAIR.values()), ids=list(ACCEPTED_PAIR)
)
def test_pair_form_accepted(f_ijk, k, c):
    expected = np.zeros((3, 1), dtype=np.complex128)
    expected[k, 0] = c
    np.testing.assert_array_equal(zolva.cross(unit(3, 0), unit(3, 1), f_ijk), expected)
    np.testing.assert_array_equal(
        zolva.su_commutator(unit(3, 0), unit(3, 1), f_ijk, PAULI), c * PAULI[k]
    )


ACCEPTED_TRIPLE = {
    "plain": ({(0, 1, 2): 3j}, 3j),
    "dict-subclass": (TableDict({(0, 1, 2): 3j}), 3j),
    "tuple-subclass-key": ({KeyTuple((0, 1, 2)): 3j}, 3j),
    "bool-items": ({(False, True, 2): 3j}, 3j),
    "numpy-int-items": ({(np.int8(0), np.uint64(1), np.int32(2)): 3j}, 3j),
    "index-items": ({(Index(0), Index(1), Index(2)): 3j}, 3j),
    "int-coefficient": ({(0, 1, 2): 2}, 2 + 0j),
    "float-coefficient": ({(0, 1, 2): 0.5}, 0.5 + 0j),
    "minus-one-float": ({(0, 1, 2): -1.0}, -1 + 0j),
    "dunder-complex": ({(0, 1, 2): AsComplex()}, 2 - 3j),
    "dunder-float": ({(0, 1, 2): AsFloat()}, 0.25 + 0j),
    "dunder-index": ({(0, 1, 2): Index(7)}, 7 + 0j),
}


@pytest.mark.parametrize("f_ijk, c", list(ACCEPTED_TRIPLE.values()), ids=list(ACCEPTED_TRIPLE))
def test_triple_form_accepted(f_ijk, c):
    np.testing.assert_array_equal(zolva.dot(unit(3, 0), unit(3, 1), f_ijk), column(0, 0, c))


def test_later_key_with_the_same_indices_wins():
    # two distinct dict keys that convert to the same index pair
    first, second = (Index(0), 1), (0, Index(1))
    assert zolva.cross(unit(3, 0), unit(3, 1), {first: (2, 5), second: (1, 7)})[1, 0] == 7
    assert zolva.cross(unit(3, 0), unit(3, 1), {second: (1, 7), first: (2, 5)})[2, 0] == 5
    got = zolva.dot(unit(3, 0), unit(3, 1), {(0, 1, 2): 5, (Index(0), 1, 2): 9})
    np.testing.assert_array_equal(got, column(0, 0, 9))


def test_equal_python_keys_are_one_entry():
    # Python itself merges (0, 1) and (False, True); the later value is kept
    f_ijk = {(0, 1): (2, 5), (False, True): (2, 7)}
    assert zolva.cross(unit(3, 0), unit(3, 1), f_ijk)[2, 0] == 7


@pytest.mark.parametrize("reader", list(ALL_READERS.values()), ids=list(ALL_READERS))
@pytest.mark.parametrize("f_ijk", [{}, TableDict()], ids=["dict", "dict-subclass"])
def test_empty_dict_gives_zeros(reader, f_ijk):
    got = reader(f_ijk)
    assert got.dtype == np.complex128
    assert not np.any(got)


def test_huge_index_that_fits_is_accepted():
    f_ijk = {(2**64 - 1, 0): (2**64 - 1, 1), (0, 0): (1, 2)}
    np.testing.assert_array_equal(call_cross(f_ijk), column(0, 2, 0))
    np.testing.assert_array_equal(call_dot({(2**64 - 1, 0, 0): 1}), column(0, 0, 0))


# ---------------------------------------------------------------------------------------
# Reading: errors
# ---------------------------------------------------------------------------------------


def exact(exc_type, text):
    return exc_type, text


def prefixed(text):
    return TypeError, PREFIX + text


# interpreter texts that vary with its version are only checked for the missing prefix
OVERFLOW = (OverflowError, None)


FLOAT_INDEX = interpreter_text(operator.index, 1.0)
STR_INDEX = interpreter_text(operator.index, "0")
NONE_INDEX = interpreter_text(operator.index, None)
STR_COEFFICIENT = interpreter_text(cmath.phase, "x")
NONE_COEFFICIENT = interpreter_text(cmath.phase, None)
TUPLE_COEFFICIENT = interpreter_text(cmath.phase, (1, 2))
TYPE_ERROR_SUBCLASS = exact(TypeErrorSubclass, "index refused by a subclass")

PAIR_ERRORS = {
    "list": ([((0, 1), (2, 1))], prefixed("'list' object cannot be converted to 'PyDict'")),
    "none": (None, prefixed("'NoneType' object cannot be converted to 'PyDict'")),
    "items-view": ({(0, 1): (2, 1)}.items(), prefixed("'dict_items' object cannot be converted to 'PyDict'")),
    "int-key": ({5: (2, 1)}, prefixed("'int' object cannot be converted to 'PyTuple'")),
    "frozenset-key": ({frozenset((0, 1)): (2, 1)}, prefixed("'frozenset' object cannot be converted to 'PyTuple'")),
    "key-length-3": ({(0, 1, 2): (2, 1)}, exact(ValueError, "Expected tuple of length 2, but got tuple of length 3.")),
    "key-length-1": ({(0,): (2, 1)}, exact(ValueError, "Expected tuple of length 2, but got tuple of length 1.")),
    "key-length-0": ({(): (2, 1)}, exact(ValueError, "Expected tuple of length 2, but got tuple of length 0.")),
    "triple-table": ({(0, 1, 2): 1j}, exact(ValueError, "Expected tuple of length 2, but got tuple of length 3.")),
    "value-complex": ({(0, 1): 2j}, prefixed("'complex' object cannot be converted to 'PyTuple'")),
    "value-list": ({(0, 1): [2, 1]}, prefixed("'list' object cannot be converted to 'PyTuple'")),
    "value-length-3": ({(0, 1): (2, 1, 0)}, exact(ValueError, "Expected tuple of length 2, but got tuple of length 3.")),
    "value-length-1": ({(0, 1): (2,)}, exact(ValueError, "Expected tuple of length 2, but got tuple of length 1.")),
    "float-index": ({(1.0, 1): (2, 1)}, prefixed(FLOAT_INDEX)),
    "str-index": ({(0, "0"): (2, 1)}, prefixed(STR_INDEX)),
    "none-index": ({(None, 1): (2, 1)}, prefixed(NONE_INDEX)),
    "float-target": ({(0, 1): (2.0, 1)}, prefixed("'float' object cannot be interpreted as an integer")),
    "negative-index": ({(-1, 1): (2, 1)}, OVERFLOW),
    "index-2**64": ({(0, 2**64): (2, 1)}, OVERFLOW),
    "negative-target": ({(0, 1): (-1, 1)}, OVERFLOW),
    "str-coefficient": ({(0, 1): (2, "x")}, prefixed(STR_COEFFICIENT)),
    "none-coefficient": ({(0, 1): (2, None)}, prefixed(NONE_COEFFICIENT)),
    "complex-raises-value-error": (
        {(0, 1): (2, ComplexRaisesValueError())},
        exact(ValueError, "no complex value here"),
    ),
    "index-raises-type-error-subclass": ({(IndexRaisesTypeErrorSubclass(), 1): (2, 1)}, TYPE_ERROR_SUBCLASS),
    # conversion order: key before value, items in position order, k before c
    "bad-key-and-value": ({(1.0, 0): (2, "x")}, prefixed(FLOAT_INDEX)),
    "key-length-before-items": ({(1.0, 0, 0): (2, 1)}, exact(ValueError, "Expected tuple of length 2, but got tuple of length 3.")),
    "first-item-first": ({(None, -1): (2, 1)}, prefixed(NONE_INDEX)),
    "overflow-item-first": ({(-1, None): (2, 1)}, OVERFLOW),
    "target-before-coefficient": ({(0, 1): (1.0, "x")}, prefixed(FLOAT_INDEX)),
}


def check_error(exc, expected):
    exc_type, text = expected
    assert type(exc) is exc_type
    if text is not None:
        assert str(exc) == text
    if exc_type is not TypeError:
        assert not str(exc).startswith("argument ")


@pytest.mark.parametrize("reader", list(PAIR_READERS.values()), ids=list(PAIR_READERS))
@pytest.mark.parametrize("f_ijk, expected", list(PAIR_ERRORS.values()), ids=list(PAIR_ERRORS))
def test_pair_form_errors(reader, f_ijk, expected):
    with pytest.raises(BaseException) as info:
        reader(f_ijk)
    check_error(info.value, expected)


TRIPLE_ERRORS = {
    "list": ([((0, 1, 2), 1)], prefixed("'list' object cannot be converted to 'PyDict'")),
    "int-key": ({5: 1}, prefixed("'int' object cannot be converted to 'PyTuple'")),
    "frozenset-key": ({frozenset((0, 1, 2)): 1}, prefixed("'frozenset' object cannot be converted to 'PyTuple'")),
    "pair-table": ({(0, 1): (2, 1j)}, exact(ValueError, "Expected tuple of length 3, but got tuple of length 2.")),
    "key-length-4": ({(0, 1, 2, 3): 1}, exact(ValueError, "Expected tuple of length 3, but got tuple of length 4.")),
    "float-index": ({(0, 1, 2.0): 1}, prefixed(FLOAT_INDEX)),
    "none-index": ({(0, None, 2): 1}, prefixed(NONE_INDEX)),
    "negative-index": ({(0, 1, -2): 1}, OVERFLOW),
    "index-2**64": ({(2**64, 1, 2): 1}, OVERFLOW),
    "str-coefficient": ({(0, 1, 2): "x"}, prefixed(STR_COEFFICIENT)),
    "tuple-coefficient": ({(0, 1, 2): (1, 2)}, prefixed(TUPLE_COEFFICIENT)),
    "complex-raises-value-error": ({(0, 1, 2): ComplexRaisesValueError()}, exact(ValueError, "no complex value here")),
    "index-raises-type-error-subclass": ({(0, IndexRaisesTypeErrorSubclass(), 2): 1}, TYPE_ERROR_SUBCLASS),
}


@pytest.mark.parametrize("f_ijk, expected", list(TRIPLE_ERRORS.values()), ids=list(TRIPLE_ERRORS))
def test_triple_form_errors(f_ijk, expected):
    with pytest.raises(BaseException) as info:
        call_dot(f_ijk)
    check_error(info.value, expected)


def test_value_error_from_coefficient_passes_unchanged():
    error = ValueError("the very object")

    class Raising:
        def __complex__(self):
            raise error

    with pytest.raises(ValueError) as info:
        call_cross({(0, 1): (2, Raising())})
    assert info.value is error


@pytest.mark.parametrize(
    "entries, expected",
    [
        pytest.param(
            [((0, 1), (2, "x")), ((1.0, 0), (2, 1))], prefixed(STR_COEFFICIENT), id="coefficient-first"
        ),
        pytest.param(
            [((1.0, 0), (2, 1)), ((0, 1), (2, "x"))], prefixed(FLOAT_INDEX), id="index-first"
        ),
        pytest.param(
            [((0, 1), (2, 1)), ((-1, 0), (2, 1)), ((0, 1, 2), (2, 1))],
            OVERFLOW,
            id="overflow-before-length",
        ),
        pytest.param(
            [((0, 1, 2), (2, 1)), ((-1, 0), (2, 1))],
            exact(ValueError, "Expected tuple of length 2, but got tuple of length 3."),
            id="length-before-overflow",
        ),
        pytest.param(
            [((0, 0), (0, 1)), ((0, 1), (2, ComplexRaisesValueError())), (5, 1)],
            exact(ValueError, "no complex value here"),
            id="value-error-before-key-error",
        ),
    ],
)
@pytest.mark.parametrize("reader", list(PAIR_READERS.values()), ids=list(PAIR_READERS))
def test_only_the_first_failing_entry_is_reported(reader, entries, expected):
    with pytest.raises(BaseException) as info:
        reader(dict(entries))
    check_error(info.value, expected)


# ---------------------------------------------------------------------------------------
# State after a reading error
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "func, f_ijk",
    [
        pytest.param("su_commutator", {(0, 1): (2, "x")}, id="su_commutator"),
        pytest.param("cross", {(0, 1, 2): 1}, id="cross"),
        pytest.param("dot", {(0, 1): (2, 1)}, id="dot"),
        pytest.param("dot", {(0, 1, -1): 1}, id="dot-overflow"),
    ],
)
def test_arrays_writeable_again_after_a_dict_error(func, f_ijk):
    l_a, l_b = column(1, 2, 3), column(4, 5, 6)
    frozen = column(7, 8, 9)
    frozen.flags.writeable = False
    basis = [SX.copy(), SY.copy(), SZ.copy()]
    args = (l_a, frozen, f_ijk, basis) if func == "su_commutator" else (l_a, frozen, f_ijk)
    with pytest.raises((TypeError, ValueError, OverflowError)):
        getattr(zolva, func)(*args)
    assert l_a.flags.writeable
    assert not frozen.flags.writeable
    assert all(b.flags.writeable for b in basis)
    if func != "su_commutator":
        with pytest.raises((TypeError, ValueError, OverflowError)):
            getattr(zolva, func)(l_a, l_b, f_ijk)
        assert l_a.flags.writeable and l_b.flags.writeable


def test_table_is_read_again_on_every_call():
    f_ijk = {(0, 1): (2, 1)}
    first = zolva.cross(unit(3, 0), unit(3, 1), f_ijk)
    f_ijk[(0, 1)] = (1, 4)
    second = zolva.cross(unit(3, 0), unit(3, 1), f_ijk)
    np.testing.assert_array_equal(first, column(0, 0, 1))
    np.testing.assert_array_equal(second, column(0, 4, 0))


# ---------------------------------------------------------------------------------------
# A dict that changes while it is read
# ---------------------------------------------------------------------------------------

MUTATION_SCRIPT = textwrap.dedent(
    """
    import gc, sys
    import numpy as np
    import zolva

    form, where, action = sys.argv[1:4]
    ones = np.ones((3, 1), dtype=np.complex128)
    table = {}

    class Mutating:
        def __init__(self, value):
            self.value = value

        def held_by(self, key):
            value = table[key]
            items = list(key) + (list(value) if isinstance(value, tuple) else [value])
            return any(item is self for item in items)

        def mutate(self):
            if action == "clear":
                table.clear()
            elif action == "delete-self":
                for key in [key for key in table if self.held_by(key)]:
                    del table[key]
            elif action == "delete-others":
                for key in [key for key in table if not self.held_by(key)]:
                    del table[key]
            elif action == "add":
                for n in range(200):
                    table[(n + 10,) * width] = value_of(n)
            elif action == "replace":
                for key in list(table):
                    table[key] = value_of(5)
            gc.collect()

        def __index__(self):
            self.mutate()
            return self.value

        def __complex__(self):
            self.mutate()
            return complex(self.value)

    width = 2 if form == "pair" else 3

    def value_of(n):
        return (n % 3, complex(n)) if form == "pair" else complex(n)

    def key_of(*items):
        return tuple(items[:width]) if form == "pair" else tuple(items)

    m = Mutating(1)
    for n in range(3):
        table[key_of(n, (n + 1) % 3, (n + 2) % 3)] = value_of(n + 1)
    if where == "key":
        table[key_of(m, 0, 2)] = value_of(3)
    elif where == "target" and form == "pair":
        table[key_of(2, 2, 0)] = (m, 1.5)
    else:
        table[key_of(2, 2, 0)] = (0, m) if form == "pair" else m
    for n in range(20):
        table[key_of(n + 3, 0, 1)] = value_of(n)

    func = {"pair": zolva.cross, "triple": zolva.dot}[form]
    try:
        result = func(ones, ones, table)
        assert result.shape == (3, 1)
        print("result")
    except (TypeError, ValueError, OverflowError, RuntimeError) as exc:
        print(type(exc).__name__)
    assert ones.flags.writeable
    del table
    gc.collect()
    print("done")
    """
)


MUTATION_PLACES = [("pair", "key"), ("pair", "target"), ("pair", "coefficient"),
                   ("triple", "key"), ("triple", "coefficient")]


@pytest.mark.parametrize("action", ["clear", "delete-self", "delete-others", "add", "replace"])
@pytest.mark.parametrize("form, where", MUTATION_PLACES, ids=["-".join(p) for p in MUTATION_PLACES])
def test_dict_changed_while_read_does_not_crash(form, where, action):
    proc = subprocess.run(
        [sys.executable, "-X", "dev", "-c", MUTATION_SCRIPT, form, where, action],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert proc.returncode == 0, proc.stderr
    lines = proc.stdout.split()
    assert lines[-1] == "done"
    assert lines[0] in {"result", "TypeError", "ValueError", "OverflowError", "RuntimeError"}
