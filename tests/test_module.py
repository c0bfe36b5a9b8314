"""The module surface (with __version__), the argument parser, the scalar conversions and
InternalError."""

import ctypes
import importlib.metadata
import itertools
import math
import operator
import subprocess
import sys

import numpy as np
import pytest

import zolva
from helpers import PAULI, assert_internal_error, column, Index

FUNCTIONS = [
    # (name, docstring, parameters, name in argument errors)
    ("gen_sylvester", "Generate matrix representation of su(d) via clock and shift",
     ("d",), "gen_sylvester_py()"),
    ("gen_gellmann", "Generate matrix representation of su(d) via Generalized Gellmann method",
     ("d",), "gen_gellmann_py()"),
    ("gen_su2", "Generate matrix representation of su(2) for spin j",
     ("j",), "gen_su_py()"),
    ("gen_sl2", "Generate matrix representation of sl(2) for spin j",
     ("j",), "gen_sl_py()"),
    ("get_structure_constants", "Find the commutation coefficients for matrices in su(d)",
     ("basis",), "get_structure_constants_py()"),
    ("get_d_coefficients", "Find the anti-commutation coefficients for matrices in su(d)",
     ("basis",), "get_d_coefficients_py()"),
    ("su_commutator",
     "Find the commutation result of two matrices, given the structure constants",
     ("l_a", "l_b", "f_ijk", "basis"), "su_commutator_py()"),
    ("cross",
     "Compute the cross-product of two matrices of su(d), given the structure constants",
     ("l_a", "l_b", "f_ijk"), "cross_py()"),
    ("dot",
     "Compute the dot-product of two matrices of su(d), given the structure constants",
     ("l_a", "l_b", "f_ijk"), "dot_py()"),
]
FUNCTION_IDS = [row[0] for row in FUNCTIONS]


def assert_lists_equal(left, right):
    assert len(left) == len(right)
    for a, b in zip(left, right):
        assert a.dtype == b.dtype and a.shape == b.shape
        assert np.array_equal(a, b)


# ---------------------------------------------------------------------------------------
# Module surface


def test_module_doc_is_empty_string():
    assert zolva.__doc__ == ""


def test_all_lists_doc_then_the_nine_functions_in_order():
    assert zolva.__all__ == ["__doc__"] + FUNCTION_IDS
    assert type(zolva.__all__) is list


@pytest.mark.parametrize("name, doc, params, internal", FUNCTIONS, ids=FUNCTION_IDS)
def test_function_attributes(name, doc, params, internal):
    function = getattr(zolva, name)
    assert function.__name__ == name
    assert function.__qualname__ == name
    assert function.__doc__ == doc
    assert function.__module__ == "zolva"
    assert function.__self__ is zolva
    assert function.__text_signature__ is None


def test_import_does_not_import_numpy_but_first_array_call_does():
    script = (
        "import sys, zolva\n"
        "print(zolva.__version__ != '')\n"
        "print('numpy' in sys.modules, 'importlib.metadata' in sys.modules)\n"
        "zolva.gen_sylvester(2)\n"
        "print('numpy' in sys.modules)\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True)
    assert done.stdout.split() == ["True", "False", "False", "True"]
    assert done.stderr == ""


def test_version_is_the_installed_distribution_version_outside_all():
    assert type(zolva.__version__) is str
    assert zolva.__version__ == importlib.metadata.version("zolva")
    assert "__version__" not in zolva.__all__


def test_internal_error_in_fresh_process_before_numpy_is_loaded():
    script = (
        "import sys, zolva\n"
        "try:\n"
        "    zolva.gen_sylvester(0)\n"
        "except Exception:\n"
        "    print('caught by Exception')\n"
        "except BaseException as error:\n"
        "    print(type(error).__name__)\n"
        "print('numpy' in sys.modules)\n"
        "print(len(zolva.gen_sylvester(2)))\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True)
    assert done.stdout.split() == ["InternalError", "False", "3"]
    assert done.stderr.strip() != ""


def test_importing_again_makes_a_new_module_sharing_internal_error():
    script = (
        "import sys, zolva as first\n"
        "del sys.modules['zolva']\n"
        "import zolva as second\n"
        "def error_class(module):\n"
        "    try:\n"
        "        module.gen_sylvester(0)\n"
        "    except BaseException as error:\n"
        "        return type(error)\n"
        "print(first is not second, second.__all__ == first.__all__,\n"
        "      second.cross.__self__ is second, first.cross.__self__ is first,\n"
        "      error_class(first) is error_class(second))\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True)
    assert done.stdout.split() == ["True"] * 5


# ---------------------------------------------------------------------------------------
# Argument parser


A = column(1, 0, 0)
B = column(0, 1, 0)
F_PAIR = {(0, 1): (2, 2j)}
BASIS3 = [np.eye(2, dtype=np.complex128) * k for k in (1, 2, 3)]

PARSER_CASES = [
    # missing value: the first parameter without a value is named
    ("gen_sylvester", (), {}, "gen_sylvester_py() missing required positional argument: d"),
    ("gen_su2", (), {}, "gen_su_py() missing required positional argument: j"),
    ("su_commutator", (A, B, F_PAIR), {},
     "su_commutator_py() missing required positional argument: basis"),
    ("cross", (A,), {}, "cross_py() missing required positional argument: l_b"),
    ("cross", (), {"l_a": A, "f_ijk": F_PAIR},
     "cross_py() missing required positional argument: l_b"),
    ("dot", (A, B), {}, "dot_py() missing required positional argument: f_ijk"),
    # given by position and by keyword
    ("gen_su2", (1.0,), {"j": 1.0}, "gen_su_py() got multiple values for argument: j"),
    ("gen_sylvester", (3,), {"d": 3}, "gen_sylvester_py() got multiple values for argument: d"),
    ("cross", (A, B, F_PAIR), {"l_b": B}, "cross_py() got multiple values for argument: l_b"),
    ("su_commutator", (A, B), {"basis": BASIS3, "l_a": A},
     "su_commutator_py() got multiple values for argument: l_a"),
    # a keyword that names no parameter
    ("gen_su2", (1.0,), {"k": 1}, "gen_su_py() got an unexpected keyword argument: k"),
    ("gen_sylvester", (), {"d": 2, "D": 2},
     "gen_sylvester_py() got an unexpected keyword argument: D"),
    ("dot", (), {"l_a": A, "l_b": B, "f_ijk": {}, "basis": BASIS3},
     "dot_py() got an unexpected keyword argument: basis"),
    # more positional arguments than parameters
    ("gen_sylvester", (3, 4), {},
     "gen_sylvester_py() takes at most 1 positional argument (2 given)"),
    ("gen_sl2", (1.0, 2.0, 3.0), {}, "gen_sl_py() takes at most 1 positional argument (3 given)"),
    ("get_d_coefficients", (PAULI, PAULI), {},
     "get_d_coefficients_py() takes at most 1 positional argument (2 given)"),
    ("cross", (A, B, F_PAIR, BASIS3), {},
     "cross_py() takes at most 3 positional arguments (4 given)"),
    ("dot", (A, B, {}, BASIS3, 5), {}, "dot_py() takes at most 3 positional arguments (5 given)"),
    ("su_commutator", (A, B, F_PAIR, BASIS3, None), {},
     "su_commutator_py() takes at most 4 positional arguments (5 given)"),
    # order of the checks
    ("gen_su2", (), {"k": 1}, "gen_su_py() missing required positional argument: j"),
    ("cross", (A,), {"l_a": A}, "cross_py() got multiple values for argument: l_a"),
    ("cross", (A, B), {"zzz": 1}, "cross_py() missing required positional argument: f_ijk"),
    ("gen_sylvester", (3, 4), {"k": 1}, "gen_sylvester_py() got an unexpected keyword argument: k"),
    ("gen_sylvester", (3, 4), {"d": 3},
     "gen_sylvester_py() got multiple values for argument: d"),
    ("cross", (A, B, F_PAIR, None), {"l_b": B}, "cross_py() got multiple values for argument: l_b"),
    # parsing comes before any conversion
    ("gen_sylvester", ("x",), {"k": 1}, "gen_sylvester_py() got an unexpected keyword argument: k"),
    ("cross", ([[1]], B), {}, "cross_py() missing required positional argument: f_ijk"),
    ("gen_su2", ("x", "y"), {}, "gen_su_py() takes at most 1 positional argument (2 given)"),
]


@pytest.mark.parametrize("name, doc, params, internal", FUNCTIONS, ids=FUNCTION_IDS)
def test_every_function_names_itself_in_parser_errors(name, doc, params, internal):
    function = getattr(zolva, name)
    with pytest.raises(TypeError) as info:
        function()
    assert str(info.value) == f"{internal} missing required positional argument: {params[0]}"
    count = len(params)
    with pytest.raises(TypeError) as info:
        function(*[None] * (count + 2))
    plural = "" if count == 1 else "s"
    assert str(info.value) == (
        f"{internal} takes at most {count} positional argument{plural} ({count + 2} given)")
    with pytest.raises(TypeError) as info:
        function(*[None] * count, **{params[-1]: None})
    assert str(info.value) == f"{internal} got multiple values for argument: {params[-1]}"
    with pytest.raises(TypeError) as info:
        function(*[None] * count, extra=None)
    assert str(info.value) == f"{internal} got an unexpected keyword argument: extra"


def _parser_id(case):
    name, args, kwargs, message = case
    kind = next(k for k in ("missing", "multiple", "unexpected", "takes") if k in message)
    kind = "too-many" if kind == "takes" else kind
    return f"{kind}-{name}-{len(args)}pos-{'+'.join(kwargs) or 'nokw'}"


@pytest.mark.parametrize("name, args, kwargs, message", PARSER_CASES,
                         ids=[_parser_id(case) for case in PARSER_CASES])
def test_parser_messages(name, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        getattr(zolva, name)(*args, **kwargs)
    assert type(info.value) is TypeError
    assert str(info.value) == message


@pytest.mark.parametrize("keywords, first_unknown", [
    ({"zz": 1, "j": 1.0, "aa": 2}, "zz"),
    ({"aa": 2, "j": 1.0, "zz": 1}, "aa"),
    ({"j": 1.0, "J": 1, "jj": 2}, "J"),
], ids=["zz-first", "aa-first", "case-differs"])
def test_unexpected_keyword_is_the_first_left_in_caller_order(keywords, first_unknown):
    with pytest.raises(TypeError, match="^gen_su_py\\(\\) got an unexpected keyword argument: "
                                        + first_unknown + "$"):
        zolva.gen_su2(**keywords)


def test_parser_messages_name_keywords_outside_ascii():
    with pytest.raises(TypeError) as info:
        zolva.gen_sl2(1.0, **{"ĵ": 1})
    assert str(info.value) == "gen_sl_py() got an unexpected keyword argument: ĵ"


def _call_values(name):
    if name in ("gen_sylvester", "gen_gellmann"):
        return {"d": 3}
    if name in ("gen_su2", "gen_sl2"):
        return {"j": 1.5}
    if name in ("get_structure_constants", "get_d_coefficients"):
        return {"basis": PAULI}
    a = column(0.5, 1j, -2)
    b = column(1, 2 - 1j, 0.25)
    if name == "dot":
        return {"l_a": a, "l_b": b, "f_ijk": {(0, 1, 2): 1.5, (2, 2, 1): -1j, (0, 0, 0): 2}}
    values = {"l_a": a, "l_b": b, "f_ijk": zolva.get_structure_constants(PAULI)}
    if name == "su_commutator":
        values["basis"] = PAULI
    return values


def _same_result(left, right):
    if isinstance(left, dict):
        assert left == right
    elif isinstance(left, list):
        assert_lists_equal(left, right)
    else:
        assert left.dtype == right.dtype and left.shape == right.shape
        assert np.array_equal(left, right)


@pytest.mark.parametrize("name, doc, params, internal", FUNCTIONS, ids=FUNCTION_IDS)
def test_keywords_in_any_order_equal_positional_call(name, doc, params, internal):
    function = getattr(zolva, name)
    values = _call_values(name)
    expected = function(*(values[p] for p in params))
    for order in itertools.permutations(params):
        _same_result(function(**{p: values[p] for p in order}), expected)
    for split in range(len(params)):
        positional = [values[p] for p in params[:split]]
        for order in itertools.permutations(params[split:]):
            _same_result(function(*positional, **{p: values[p] for p in order}), expected)


_PyObject_Call = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.py_object,
                                   ctypes.py_object)(("PyObject_Call", ctypes.pythonapi))


def call_with_dict(function, args, kwargs):
    """Calls `function` with this very keyword dict, as a C caller can; `f(**kw)` in Python
    always hands over a fresh copy."""
    return _PyObject_Call(function, tuple(args), kwargs)


def test_keyword_dict_of_the_caller_is_unchanged_after_success():
    kw = {"f_ijk": F_PAIR, "l_b": B, "l_a": A}
    before = list(kw.items())
    result = call_with_dict(zolva.cross, (), kw)
    assert list(kw.items()) == before
    assert np.array_equal(result, column(0, 0, 2j))
    zolva.cross(**kw)
    assert list(kw.items()) == before


@pytest.mark.parametrize("name, args, kw", [
    ("gen_su2", (), {"j": 1.0, "k": 1}),
    ("gen_su2", (1.0,), {"j": 1.0}),
    ("cross", (A, B), {"f_ijk": 5}),
    ("cross", (), {"l_b": B, "l_a": A, "basis": BASIS3, "f_ijk": F_PAIR}),
    ("su_commutator", (A,), {"l_b": B, "f_ijk": F_PAIR}),
    ("gen_sylvester", (), {"d": 0}),
], ids=["unexpected", "multiple", "conversion-error", "extra-after-taken", "missing",
        "internal-error"])
def test_keyword_dict_of_the_caller_is_unchanged_after_failure(name, args, kw):
    before = list(kw.items())
    with pytest.raises(BaseException):
        call_with_dict(getattr(zolva, name), args, kw)
    assert list(kw.items()) == before


def test_unexpected_keyword_is_named_by_str_of_the_key():
    # Only a C caller can pass keys that are not str.
    kw = {"j": 1.0, 5: "five", "x": 1}
    with pytest.raises(TypeError) as info:
        call_with_dict(zolva.gen_su2, (), kw)
    assert str(info.value) == "gen_su_py() got an unexpected keyword argument: 5"
    assert list(kw) == ["j", 5, "x"]


# ---------------------------------------------------------------------------------------
# Conversion of d


class RaisingIndex:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


class TypeErrorSubclass(TypeError):
    pass


class Unprintable:
    def __str__(self):
        raise RuntimeError("no text")


@pytest.mark.parametrize("value", [
    True, np.int64(3), np.uint8(3), np.int32(2), np.uint64(4), Index(3), 2,
], ids=["True", "int64", "uint8", "int32", "uint64", "__index__", "int"])
@pytest.mark.parametrize("name", ["gen_sylvester", "gen_gellmann"])
def test_d_accepts_integer_like_objects(name, value):
    function = getattr(zolva, name)
    assert_lists_equal(function(value), function(operator.index(value)))


# The interpreter's own conversion (operator.index for d, math.fabs for j) gives the text.
SCALAR_TYPE_ERRORS = [
    (name, "d", operator.index, value)
    for name in ("gen_sylvester", "gen_gellmann")
    for value in (3.0, "3", None, np.float64(3.0), 3 + 0j, [3])
] + [
    (name, "j", math.fabs, value)
    for name in ("gen_su2", "gen_sl2")
    for value in ("1", None, 1j, 1 + 0j, [1.0], b"1")
]


@pytest.mark.parametrize("name, parameter, convert, value", SCALAR_TYPE_ERRORS,
                         ids=[f"{name}-{value!r}" for name, _, _, value in SCALAR_TYPE_ERRORS])
def test_scalar_without_conversion_is_named_type_error(name, parameter, convert, value):
    with pytest.raises(TypeError) as expected:
        convert(value)
    with pytest.raises(TypeError) as info:
        getattr(zolva, name)(value)
    assert type(info.value) is TypeError
    assert str(info.value) == f"argument '{parameter}': " + str(expected.value)


@pytest.mark.parametrize("value", [-1, -(2**70), 2**64, 2**64 + 5, Index(-3), np.int64(-1)],
                         ids=["-1", "-2**70", "2**64", "2**64+5", "__index__-negative",
                              "int64-negative"])
@pytest.mark.parametrize("name", ["gen_sylvester", "gen_gellmann"])
def test_d_out_of_unsigned_range_is_unprefixed_overflow_error(name, value):
    with pytest.raises(OverflowError) as info:
        getattr(zolva, name)(value)
    assert type(info.value) is OverflowError
    assert not str(info.value).startswith("argument")
    assert str(info.value) != ""


@pytest.mark.parametrize("name", ["gen_sylvester", "gen_gellmann"])
def test_d_all_ones_passes_conversion(name):
    error = assert_internal_error(lambda: getattr(zolva, name)(2**64 - 1))
    assert type(error).__name__ == "InternalError"


@pytest.mark.parametrize("error, prefixed", [
    (TypeError("index refused"), True),
    (TypeErrorSubclass("index refused"), False),
    (ValueError("index refused"), False),
    (ArithmeticError("index refused"), False),
], ids=["TypeError", "TypeError-subclass", "ValueError", "ArithmeticError"])
def test_d_naming_rule_applies_only_to_exact_type_error(error, prefixed):
    with pytest.raises(Exception) as info:
        zolva.gen_sylvester(RaisingIndex(error))
    assert type(info.value) is type(error)
    if prefixed:
        assert str(info.value) == "argument 'd': index refused"
    else:
        assert info.value is error


def test_d_type_error_whose_text_cannot_be_made_gets_empty_text():
    with pytest.raises(TypeError) as info:
        zolva.gen_gellmann(RaisingIndex(TypeError(Unprintable())))
    assert type(info.value) is TypeError
    assert str(info.value) == "argument 'd': "


# ---------------------------------------------------------------------------------------
# Conversion of j


class Float:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class RaisingFloat:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


@pytest.mark.parametrize("value, as_float", [
    (1, 1.0), (True, 1.0), (np.float64(1.5), 1.5), (np.int64(2), 2.0), (Float(0.5), 0.5),
    (Index(1), 1.0), (np.float32(0.5), 0.5), (-0.0, -0.0),
], ids=["int", "True", "float64", "int64", "__float__", "__index__", "float32", "-0.0"])
@pytest.mark.parametrize("name", ["gen_su2", "gen_sl2"])
def test_j_accepts_real_numbers(name, value, as_float):
    function = getattr(zolva, name)
    assert_lists_equal(function(value), function(as_float))


@pytest.mark.parametrize("value", [-1.0, -1, Float(-1.0), np.float64(-1.0)],
                         ids=["float", "int", "__float__", "float64"])
@pytest.mark.parametrize("name", ["gen_su2", "gen_sl2"])
def test_j_minus_one_passes_conversion_and_fails_inside(name, value):
    error = assert_internal_error(lambda: getattr(zolva, name)(value))
    assert type(error).__name__ == "InternalError"


@pytest.mark.parametrize("value", [10**400, -(10**400), Index(10**400)],
                         ids=["10**400", "-10**400", "__index__-huge"])
@pytest.mark.parametrize("name", ["gen_su2", "gen_sl2"])
def test_j_int_too_large_for_double_is_unprefixed_overflow_error(name, value):
    with pytest.raises(OverflowError) as expected:
        math.fabs(value)
    with pytest.raises(OverflowError) as info:
        getattr(zolva, name)(value)
    assert type(info.value) is OverflowError
    assert str(info.value) == str(expected.value)


@pytest.mark.parametrize("error, prefixed", [
    (TypeError("no float"), True),
    (TypeErrorSubclass("no float"), False),
    (ValueError("no float"), False),
    (ZeroDivisionError("no float"), False),
], ids=["TypeError", "TypeError-subclass", "ValueError", "ZeroDivisionError"])
@pytest.mark.parametrize("name", ["gen_su2", "gen_sl2"])
def test_j_naming_rule_applies_only_to_exact_type_error(name, error, prefixed):
    with pytest.raises(Exception) as info:
        getattr(zolva, name)(RaisingFloat(error))
    assert type(info.value) is type(error)
    if prefixed:
        assert str(info.value) == "argument 'j': no float"
    else:
        assert info.value is error


def test_j_float_returning_non_float_is_named_type_error():
    with pytest.raises(TypeError) as expected:
        math.fabs(Float("1.0"))
    with pytest.raises(TypeError) as info:
        zolva.gen_su2(Float("1.0"))
    assert type(info.value) is TypeError
    assert str(info.value) == "argument 'j': " + str(expected.value)


# ---------------------------------------------------------------------------------------
# InternalError


INTERNAL_FAILURES = {
    "sylvester-d0": lambda: zolva.gen_sylvester(0),
    "su2-negative": lambda: zolva.gen_su2(-0.25),
    "structure-empty-basis": lambda: zolva.get_structure_constants([]),
    "d-coefficients-empty-basis": lambda: zolva.get_d_coefficients(()),
    "commutator-empty-basis": lambda: zolva.su_commutator(A, B, {}, []),
    "structure-mixed-sizes": lambda: zolva.get_structure_constants(
        [np.eye(2, dtype=complex), np.eye(3, dtype=complex)]),
}


@pytest.mark.parametrize("call", INTERNAL_FAILURES.values(), ids=INTERNAL_FAILURES.keys())
def test_internal_failure_raises_internal_error(call, capfd):
    error = assert_internal_error(call)
    cls = type(error)
    assert cls.__name__ == "InternalError"
    assert cls.__bases__ == (BaseException,)
    assert issubclass(cls, BaseException) and not issubclass(cls, Exception)
    assert len(error.args) == 1 and isinstance(error.args[0], str)
    assert str(error) == error.args[0] != ""
    err = capfd.readouterr().err
    assert str(error) in err
    assert err.endswith("\n")


def test_internal_error_escapes_handler_for_exception():
    caught_by = None
    try:
        try:
            zolva.gen_sylvester(0)
        except Exception:
            caught_by = "Exception"
    except BaseException as error:
        caught_by = type(error).__name__
    assert caught_by == "InternalError"


def test_internal_error_is_one_class_for_every_failure():
    classes = {type(assert_internal_error(call)) for call in INTERNAL_FAILURES.values()}
    assert len(classes) == 1
    (cls,) = classes
    with pytest.raises(cls):
        zolva.gen_sylvester(0)


def test_module_keeps_working_after_internal_errors():
    for call in INTERNAL_FAILURES.values():
        assert_internal_error(call)
        assert len(zolva.gen_sylvester(2)) == 3
        assert zolva.get_structure_constants(PAULI)[(0, 1)][0] == 2
    assert np.array_equal(zolva.cross(A, B, F_PAIR), column(0, 0, 2j))


def test_argument_errors_write_nothing_to_stderr(capfd):
    with pytest.raises(TypeError):
        zolva.gen_sylvester()
    with pytest.raises(TypeError):
        zolva.gen_sylvester(1.5)
    with pytest.raises(OverflowError):
        zolva.gen_sylvester(-1)
    with pytest.raises(TypeError):
        zolva.cross([[1]], B, {})
    with pytest.raises(ValueError):
        zolva.dot(A, B, F_PAIR)
    zolva.gen_gellmann(3)
    out, err = capfd.readouterr()
    assert (out, err) == ("", "")


def test_module_keeps_working_after_argument_errors():
    expected = zolva.gen_sylvester(3)
    for bad in [None, -1, "3", 2**64, 1.5]:
        with pytest.raises((TypeError, OverflowError)):
            zolva.gen_sylvester(bad)
        assert_lists_equal(zolva.gen_sylvester(3), expected)


# ---------------------------------------------------------------------------------------
# Loading NumPy's C API


NUMPY_LOAD_SCRIPT = r"""
import sys
import zolva

def failure(call):
    try:
        call()
    except BaseException as exc:
        return type(exc).__name__, str(exc)
    return "ok", ""

assert "numpy" not in sys.modules
sys.modules["numpy"] = None  # makes every import of numpy fail
print(failure(lambda: zolva.gen_sylvester(2)))
print(failure(lambda: zolva.cross([[1]], [[1]], {})))
del sys.modules["numpy"]
print(failure(lambda: zolva.gen_sylvester(2)))
"""


def test_numpy_that_cannot_be_imported_is_an_internal_error_and_retried():
    result = subprocess.run([sys.executable, "-c", NUMPY_LOAD_SCRIPT], capture_output=True,
                            text=True, check=True)
    assert result.stdout.splitlines() == [
        "('InternalError', 'Failed to import numpy module')",
        "('InternalError', 'Failed to import numpy module')",
        "('ok', '')",
    ]
    assert "Failed to import numpy module" in result.stderr


def test_numpy_api_is_loaded_without_deprecation_warnings():
    script = ("import warnings, zolva; warnings.simplefilter('error'); "
              "print(len(zolva.gen_gellmann(2)))")
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            check=True)
    assert result.stdout == "3\n"
