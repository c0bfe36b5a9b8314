"""The surface of zolva.tensors: how it is imported, its signatures and docstrings, its
stub, and what every kind of bad argument raises (ordinary exceptions whose messages say
what was expected and what came)."""

import ast
import doctest
import fractions
import inspect
import json
import math
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

import zolva
from zolva import tensors
from helpers import Index, PAULI

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUB = ROOT / "stubs" / "zolva-stubs" / "tensors.pyi"
OPTIONS = "*, sparse=False, rows=None, rtol=None, check_closure=True"
SIGNATURES = {
    "gellmann": "(d)",
    "pauli_words": "(n_qubits)",
    "spin": "(j)",
    "weyl": "(d, *, phase='symmetric')",
    "structure_constants": f"(basis, {OPTIONS})",
    "anticommutator_constants": f"(basis, {OPTIONS})",
    "expand": "(matrices, basis, *, rtol=None, check_span=True)",
    "lie_closure": "(generators, *, rtol=None, max_dim=None)",
    "center": "(basis)",
}
NAMES = list(SIGNATURES)
ANALYSES = [tensors.structure_constants, tensors.anticommutator_constants]


# ---------------------------------------------------------------------------------------
# Surface


def run_python(script):
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True)
    assert done.stderr == ""
    return done.stdout.split()


@pytest.mark.parametrize("statement", [
    "import zolva.tensors as tensors", "from zolva import tensors",
    "import zolva.tensors; tensors = zolva.tensors",
])
def test_each_import_form_gives_the_submodule_without_importing_numpy(statement):
    script = (f"import sys\n{statement}\nimport zolva\n"
              "print(tensors is zolva.tensors is sys.modules['zolva.tensors'])\n"
              "print('numpy' in sys.modules)\n"
              "print(tensors.gellmann(2).shape == (3, 2, 2))\n")
    assert run_python(script) == ["True", "False", "True"]


def test_module_lists_its_functions_and_leaves_zolva_all_alone():
    assert tensors.__all__ == NAMES
    assert "tensors" not in zolva.__all__
    for name in NAMES:
        function = getattr(tensors, name)
        assert function.__name__ == name
        assert function.__module__ == "zolva.tensors"


@pytest.mark.parametrize("name", NAMES)
def test_signature(name):
    assert str(inspect.signature(getattr(tensors, name))) == SIGNATURES[name]


@pytest.mark.parametrize("name", NAMES)
def test_docstring_has_the_numpydoc_sections(name):
    doc = getattr(tensors, name).__doc__
    for section in ("Parameters", "Returns", "Raises", "Notes", "Examples"):
        assert re.search(rf"^{section}\n-+$", doc, re.M), section


def stub_docstrings():
    """Function name -> docstring of the stub (the first overload carries it)."""
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and ast.get_docstring(node) is not None:
            found.setdefault(node.name, ast.get_docstring(node, clean=False))
    return ast.get_docstring(tree, clean=False), found


def test_stub_carries_the_runtime_docstrings():
    module_doc, functions = stub_docstrings()
    assert module_doc.strip() == tensors.__doc__.strip()
    assert sorted(functions) == sorted(NAMES)
    for name, doc in functions.items():
        assert inspect.cleandoc(doc) == inspect.cleandoc(getattr(tensors, name).__doc__), name


def test_stub_passes_strict_mypy_and_catches_misuse(tmp_path):
    pytest.importorskip("mypy")
    good = tmp_path / "good.py"
    good.write_text(
        "import numpy as np\n"
        "import numpy.typing as npt\n"
        "from zolva import tensors\n"
        "lam: npt.NDArray[np.complex128] = tensors.gellmann(3)\n"
        "c: npt.NDArray[np.complex128] = tensors.structure_constants(lam, rows=(0, 2))\n"
        "index, value = tensors.structure_constants(lam, sparse=True)\n"
        "(a, t) = tensors.anticommutator_constants([[[1, 0], [0, 1]]], rtol=1e-8)\n"
        "s = tensors.spin(1.5) + tensors.pauli_words(1)\n"
        "w: npt.NDArray[np.complex128] = tensors.weyl(3, phase='plain')\n"
        "x, identity_part = tensors.expand(w[0], w)\n"
        "print(x.shape, identity_part.real)\n"
    )
    bad = tmp_path / "bad.py"
    bad.write_text(
        "from zolva import tensors\n"
        "tensors.gellmann('3')\n"
        "tensors.structure_constants(tensors.gellmann(2), True)\n"
        "label: str = tensors.spin(1)\n"
        "tensors.anticommutator_constants(tensors.gellmann(2), rows=[0, 1])\n"
        "tensors.weyl(3, phase='tilted')\n"
        "tensors.expand(tensors.weyl(2), tensors.weyl(2), 1e-8)\n"
    )
    for program, returncode, errors in [(good, 0, 0), (bad, 1, 6)]:
        done = subprocess.run([sys.executable, "-m", "mypy", "--strict", str(program)],
                              capture_output=True, text=True, cwd=ROOT, check=False)
        assert done.returncode == returncode, done.stdout + done.stderr
        assert done.stdout.count("error:") == errors, done.stdout


@pytest.mark.parametrize("name", NAMES)
def test_docstring_examples_print_what_they_say(name):
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for test in doctest.DocTestFinder().find(getattr(tensors, name), name, globs={}):
        runner.run(test)
    assert runner.failures == 0
    assert runner.tries > 0


# ---------------------------------------------------------------------------------------
# Bad arguments

GOOD = np.array(PAULI)
HUGE_VIEW = np.broadcast_to(np.complex128(1), (2, 2**28, 2**28))  # 2**61 bytes, none real
NAN_AT_1_0_1 = np.array(PAULI)
NAN_AT_1_0_1[1, 0, 1] = complex(math.nan, 0)
INF_IMAG = np.array(PAULI)
INF_IMAG[2, 1, 1] = complex(0, -math.inf)


def case(call_id, function, args, kwargs, error, message):
    return pytest.param(function, args, kwargs, error, message, id=call_id)


def analysis_case(call_id, args, kwargs, error, message):
    return pytest.param(args, kwargs, error, message, id=call_id)


ROWS_FORM = r"^rows must be None, \(start, stop\), or a range or slice of step 1; got "
ROWS_RANGE = r"^rows must satisfy 0 <= start <= stop <= n = 3; got "
SPIN_VALUE = r"^j must be a non-negative integer or half-integer; got "

BAD_GENERATOR_ARGUMENTS = [
    case("gellmann-zero", tensors.gellmann, (0,), {}, ValueError, r"^d must be at least 1; got 0$"),
    case("gellmann-negative", tensors.gellmann, (Index(-4),), {}, ValueError,
         r"^d must be at least 1; got -4$"),
    case("gellmann-float", tensors.gellmann, (3.0,), {}, TypeError,
         r"^d must be an integer; got 'float'$"),
    case("gellmann-str", tensors.gellmann, ("3",), {}, TypeError, r"^d must be an integer; got 'str'$"),
    case("gellmann-none", tensors.gellmann, (None,), {}, TypeError, r"^d must be an integer; got 'NoneType'$"),
    case("gellmann-missing", tensors.gellmann, (), {}, TypeError, r"^gellmann\(\) missing required argument 'd'"),
    case("gellmann-unknown-keyword", tensors.gellmann, (3,), {"n": 2}, TypeError,
         r"^gellmann\(\) takes at most 1 argument \(2 given\)$"),
    case("pauli-negative", tensors.pauli_words, (-1,), {}, ValueError,
         r"^n_qubits must be at least 0; got -1$"),
    case("pauli-float", tensors.pauli_words, (1.0,), {}, TypeError,
         r"^n_qubits must be an integer; got 'float'$"),
    case("spin-third", tensors.spin, (fractions.Fraction(1, 3),), {}, ValueError,
         SPIN_VALUE + r"Fraction\(1, 3\)$"),
    case("spin-just-above-half", tensors.spin, (fractions.Fraction(2**60 + 1, 2**61),), {},
         ValueError, SPIN_VALUE),
    case("spin-0.3", tensors.spin, (0.3,), {}, ValueError, SPIN_VALUE + r"0\.3$"),
    case("spin-negative", tensors.spin, (-0.5,), {}, ValueError, SPIN_VALUE + r"-0\.5$"),
    case("spin-negative-int", tensors.spin, (-2,), {}, ValueError, SPIN_VALUE + r"-2$"),
    case("spin-nan", tensors.spin, (math.nan,), {}, ValueError, SPIN_VALUE + r"nan$"),
    case("spin-inf", tensors.spin, (math.inf,), {}, ValueError, SPIN_VALUE + r"inf$"),
    case("spin-str", tensors.spin, ("1",), {}, TypeError, r"^j must be a real number; got 'str'$"),
    case("spin-complex", tensors.spin, (1 + 0j,), {}, TypeError,
         r"^j must be a real number; got 'complex'$"),
    case("spin-numpy-complex", tensors.spin, (np.complex64(1),), {}, TypeError,
         r"^j must be a real number; got 'numpy.complex64'$"),
    case("spin-none", tensors.spin, (None,), {}, TypeError, r"^j must be a real number; got 'NoneType'$"),
    case("weyl-zero", tensors.weyl, (0,), {}, ValueError, r"^d must be at least 1; got 0$"),
    case("weyl-float", tensors.weyl, (2.0,), {}, TypeError, r"^d must be an integer; got 'float'$"),
    case("weyl-phase-unknown", tensors.weyl, (3,), {"phase": "Symmetric"}, ValueError,
         r"^phase must be 'symmetric' or 'plain'; got 'Symmetric'$"),
    case("weyl-phase-bytes", tensors.weyl, (3,), {"phase": b"plain"}, TypeError,
         r"^phase must be a str; got 'bytes'$"),
    case("weyl-phase-by-position", tensors.weyl, (3, "plain"), {}, TypeError,
         r"takes at most 1 positional argument \(2 given\)$"),
    case("weyl-missing", tensors.weyl, (), {}, TypeError, r"^weyl\(\) missing required argument 'd'"),
]

BAD_ANALYSIS_ARGUMENTS = [
    analysis_case("wrong-shape", (np.zeros((3, 2, 4)),), {}, ValueError,
         r"^basis must have shape \(n, d, d\); got \(3, 2, 4\)$"),
    analysis_case("one-matrix", (np.eye(2),), {}, ValueError,
         r"^basis must have shape \(n, d, d\); got \(2, 2\)$"),
    analysis_case("empty-list", ([],), {}, ValueError, r"^basis must have shape \(n, d, d\); got \(0,\)$"),
    analysis_case("no-matrices", (np.zeros((0, 2, 2)),), {}, ValueError,
         r"^basis must hold at least one matrix; got shape \(0, 2, 2\)$"),
    analysis_case("zero-side", (np.zeros((2, 0, 0)),), {}, ValueError,
         r"^basis matrices must be at least 1 x 1; got shape \(2, 0, 0\)$"),
    analysis_case("nan", (NAN_AT_1_0_1,), {}, ValueError,
         r"^basis entries must be finite; basis\[1, 0, 1\] of shape \(3, 2, 2\) is \(nan\+0j\)$"),
    analysis_case("inf", (INF_IMAG,), {}, ValueError,
         r"^basis entries must be finite; basis\[2, 1, 1\] of shape \(3, 2, 2\) is -infj$"),
    analysis_case("option-by-position", (GOOD, True), {}, TypeError,
         r"takes at most 1 positional argument \(2 given\)$"),
    analysis_case("unknown-option", (GOOD,), {"tol": 1e-3}, TypeError,
                  r"'tol' is an invalid keyword|unexpected keyword argument 'tol'"),
    analysis_case("rtol-zero", (GOOD,), {"rtol": 0.0}, ValueError,
         r"^rtol must be a positive finite number; got 0\.0$"),
    analysis_case("rtol-negative", (GOOD,), {"rtol": -1e-3}, ValueError, r"^rtol must be a positive finite"),
    analysis_case("rtol-nan", (GOOD,), {"rtol": math.nan}, ValueError, r"^rtol must be a positive finite"),
    analysis_case("rtol-inf", (GOOD,), {"rtol": math.inf}, ValueError, r"^rtol must be a positive finite"),
    analysis_case("rtol-huge-int", (GOOD,), {"rtol": 10**400}, ValueError, r"^rtol must be a positive finite"),
    analysis_case("rtol-str", (GOOD,), {"rtol": "1e-3"}, TypeError, r"^rtol must be a real number; got 'str'$"),
    analysis_case("rtol-complex", (GOOD,), {"rtol": 1e-3j}, TypeError, r"^rtol must be a real number"),
    analysis_case("sparse-int", (GOOD,), {"sparse": 1}, TypeError, r"^sparse must be True or False; got 'int'$"),
    analysis_case("sparse-str", (GOOD,), {"sparse": "yes"}, TypeError, r"^sparse must be True or False"),
    analysis_case("check_closure-none", (GOOD,), {"check_closure": None}, TypeError,
         r"^check_closure must be True or False; got 'NoneType'$"),
    analysis_case("rows-reversed", (GOOD,), {"rows": (2, 1)}, ValueError, ROWS_RANGE + r"\(2, 1\)$"),
    analysis_case("rows-negative", (GOOD,), {"rows": (-1, 2)}, ValueError, ROWS_RANGE + r"\(-1, 2\)$"),
    analysis_case("rows-past-n", (GOOD,), {"rows": range(1, 4)}, ValueError, ROWS_RANGE + r"range\(1, 4\)$"),
    analysis_case("rows-huge", (GOOD,), {"rows": (0, 2**70)}, ValueError, ROWS_RANGE),
    analysis_case("rows-step-2-range", (GOOD,), {"rows": range(0, 3, 2)}, ValueError, ROWS_FORM + r"range\(0, 3, 2\)$"),
    analysis_case("rows-step-2-slice", (GOOD,), {"rows": slice(0, 3, 2)}, ValueError, ROWS_FORM + r"slice\(0, 3, 2\)$"),
    analysis_case("rows-three-items", (GOOD,), {"rows": (0, 1, 2)}, ValueError, ROWS_FORM + r"\(0, 1, 2\)$"),
    analysis_case("rows-list", (GOOD,), {"rows": [0, 1]}, ValueError, ROWS_FORM + r"\[0, 1\]$"),
    analysis_case("rows-int", (GOOD,), {"rows": 2}, ValueError, ROWS_FORM + r"2$"),
    analysis_case("rows-float-items", (GOOD,), {"rows": (0.0, 1.0)}, ValueError, ROWS_FORM),
    analysis_case("rows-slice-of-floats", (GOOD,), {"rows": slice(0.5, 2)}, ValueError, ROWS_FORM),
]


MATRICES_SHAPE = r"^matrices must have shape \(d, d\) or \(m, d, d\); got "
BAD_EXPAND_ARGUMENTS = [
    case("one-entry", tensors.expand, (np.zeros(2), GOOD), {}, ValueError, MATRICES_SHAPE + r"\(2,\)$"),
    case("not-square", tensors.expand, (np.zeros((2, 3)), GOOD), {}, ValueError,
         MATRICES_SHAPE + r"\(2, 3\)$"),
    case("rank-4", tensors.expand, (np.zeros((1, 2, 2, 2)), GOOD), {}, ValueError,
         MATRICES_SHAPE + r"\(1, 2, 2, 2\)$"),
    case("other-side", tensors.expand, (np.eye(3), GOOD), {}, ValueError,
         r"^matrices must have the side d = 2 of the basis; got 3$"),
    case("empty-stack-other-side", tensors.expand, (np.zeros((0, 3, 3)), GOOD), {}, ValueError,
         r"^matrices must have the side d = 2 of the basis; got 3$"),
    case("nan-in-one", tensors.expand, (np.array([[1, 0], [math.nan, 1]]), GOOD), {}, ValueError,
         r"^matrices entries must be finite; matrices\[1, 0\] of shape \(2, 2\) is \(nan\+0j\)$"),
    case("inf-in-stack", tensors.expand, (INF_IMAG, GOOD), {}, ValueError,
         r"^matrices entries must be finite; matrices\[2, 1, 1\] of shape \(3, 2, 2\) is -infj$"),
    case("basis-one-matrix", tensors.expand, (np.eye(2), np.eye(2)), {}, ValueError,
         r"^basis must have shape \(n, d, d\); got \(2, 2\)$"),
    case("basis-nan", tensors.expand, (np.eye(2), NAN_AT_1_0_1), {}, ValueError,
         r"^basis entries must be finite; basis\[1, 0, 1\]"),
    case("rtol-zero", tensors.expand, (np.eye(2), GOOD), {"rtol": 0}, ValueError,
         r"^rtol must be a positive finite number; got 0$"),
    case("rtol-str", tensors.expand, (np.eye(2), GOOD), {"rtol": "1"}, TypeError,
         r"^rtol must be a real number; got 'str'$"),
    case("check_span-int", tensors.expand, (np.eye(2), GOOD), {"check_span": 0}, TypeError,
         r"^check_span must be True or False; got 'int'$"),
    case("option-by-position", tensors.expand, (np.eye(2), GOOD, 1e-8), {}, TypeError,
         r"takes at most 2 positional arguments \(3 given\)$"),
    case("basis-missing", tensors.expand, (np.eye(2),), {}, TypeError,
         r"^expand\(\) missing required argument 'basis'"),
]


@pytest.mark.parametrize("function, args, kwargs, error, message",
                         BAD_GENERATOR_ARGUMENTS + BAD_EXPAND_ARGUMENTS)
def test_bad_argument(function, args, kwargs, error, message):
    with pytest.raises(Exception) as info:
        function(*args, **kwargs)
    assert type(info.value) is error
    assert re.search(message, str(info.value)), str(info.value)


@pytest.mark.parametrize("function", ANALYSES, ids=lambda f: f.__name__)
@pytest.mark.parametrize("args, kwargs, error, message", BAD_ANALYSIS_ARGUMENTS)
def test_bad_analysis_argument(function, args, kwargs, error, message):
    with pytest.raises(Exception) as info:
        function(*args, **kwargs)
    assert type(info.value) is error
    assert re.search(message, str(info.value)), str(info.value)


@pytest.mark.parametrize("call", [
    lambda: tensors.gellmann(10**5), lambda: tensors.gellmann(2**64),
    lambda: tensors.gellmann(10**30), lambda: tensors.pauli_words(20),
    lambda: tensors.pauli_words(2**70), lambda: tensors.spin(10**6), lambda: tensors.spin(1e300),
    lambda: tensors.spin(10**400), lambda: tensors.spin(np.float64(2.0**70)),
    lambda: tensors.weyl(10**5), lambda: tensors.weyl(2**40),
    lambda: tensors.structure_constants(HUGE_VIEW),
    lambda: tensors.anticommutator_constants(HUGE_VIEW, rows=(0, 0)),
    lambda: tensors.expand(HUGE_VIEW, GOOD), lambda: tensors.expand(np.eye(2), HUGE_VIEW),
], ids=["gellmann-1e5", "gellmann-2**64", "gellmann-1e30", "pauli-20", "pauli-2**70",
        "spin-1e6", "spin-1e300", "spin-1e400", "spin-numpy-2**70", "weyl-1e5", "weyl-2**40",
        "structure-huge-view",
        "anticommutator-huge-view", "expand-huge-matrices", "expand-huge-basis"])
def test_requests_beyond_memory_raise_memory_error_at_once(call):
    with pytest.raises(MemoryError):
        call()


PHYSICAL_MEMORY = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
NEEDS = re.compile(r"^(the result|a copy of basis|a copy of matrices) needs "
                   r"(?:(\d+)|about (\S+)|over (\S+)) bytes(?: \(([\d.]+) (\w+)\))?, "
                   r"(?:and twice that is )?more than this machine's memory \(([\d.]+) GiB\)")
UNITS = {"KiB": 2**10, "MiB": 2**20, "GiB": 2**30, "TiB": 2**40, "PiB": 2**50, "EiB": 2**60}


def needed_bytes(message, subject):
    """The bytes a MemoryError's message says `subject` needs: exact when it gives them so,
    else rounded; its units and the machine's memory checked on the way."""
    found = NEEDS.match(message)
    assert found, message
    assert found.group(1) == subject, message
    exact, about, beyond, in_units, unit, memory = found.group(2, 3, 4, 5, 6, 7)
    assert float(memory) == pytest.approx(PHYSICAL_MEMORY / 2**30, rel=5e-3)
    if beyond is not None:
        return math.inf
    value = int(exact) if exact is not None else float(about)
    if unit is not None:
        assert float(in_units) == pytest.approx(value / UNITS[unit], rel=5e-3), message
    return value


def stack_bytes(count, side):
    return count * side * side * 16


@pytest.mark.parametrize("call, bytes_needed", [
    (lambda: tensors.gellmann(10**6), stack_bytes(10**12 - 1, 10**6)),
    (lambda: tensors.gellmann(10**30), stack_bytes(10**60 - 1, 10**30)),
    (lambda: tensors.gellmann(2**64), stack_bytes(2**128 - 1, 2**64)),
    (lambda: tensors.pauli_words(40), stack_bytes(4**40 - 1, 2**40)),
    (lambda: tensors.pauli_words(2**70), math.inf),
    (lambda: tensors.spin(1e9), stack_bytes(3, 2 * 10**9 + 1)),
    (lambda: tensors.spin(fractions.Fraction(10**7 + 1, 2)), stack_bytes(3, 10**7 + 2)),
    (lambda: tensors.spin(10**400), math.inf),
    (lambda: tensors.spin(1e308), math.inf),
    (lambda: tensors.weyl(10**5), stack_bytes(10**10, 10**5)),
], ids=["gellmann-1e6", "gellmann-1e30", "gellmann-2**64", "pauli-40", "pauli-2**70",
        "spin-1e9", "spin-fraction", "spin-1e400", "spin-1e308", "weyl-1e5"])
def test_memory_error_of_a_generator_says_the_bytes_it_needs(call, bytes_needed):
    with pytest.raises(MemoryError) as info:
        call()
    got = needed_bytes(str(info.value), "the result")
    if bytes_needed < 2**53:
        assert got == bytes_needed
    else:
        assert got == pytest.approx(bytes_needed, rel=5e-3)
    assert "sparse" not in str(info.value) and "rows" not in str(info.value)


@pytest.mark.parametrize("call, subject", [
    (lambda: tensors.structure_constants(HUGE_VIEW), "a copy of basis"),
    (lambda: tensors.expand(HUGE_VIEW, GOOD), "a copy of matrices"),
    (lambda: tensors.expand(np.eye(2), HUGE_VIEW), "a copy of basis"),
], ids=["structure", "expand-matrices", "expand-basis"])
def test_memory_error_of_a_copy_names_the_argument_and_its_bytes(call, subject):
    with pytest.raises(MemoryError) as info:
        call()
    assert needed_bytes(str(info.value), subject) == pytest.approx(HUGE_VIEW.size * 16, rel=5e-3)


def smallest_gellmann_beyond_half_the_memory():
    """The Gell-Mann basis of fewest generators n whose dense n x n x n result, twice
    over, needs more than this machine's memory."""
    d = 2
    while 2 * 16 * (d * d - 1) ** 3 <= PHYSICAL_MEMORY:
        d += 1
    if d > 48:
        pytest.skip(f"the basis would need d = {d} on this machine")
    return tensors.gellmann(d)


@pytest.mark.parametrize("function", ANALYSES, ids=lambda f: f.__name__)
def test_memory_error_of_a_dense_analysis_gives_the_bytes_and_the_way_out(function):
    basis = smallest_gellmann_beyond_half_the_memory()
    n = len(basis)
    with pytest.raises(MemoryError) as info:
        function(basis)
    message = str(info.value)
    assert needed_bytes(message, "the result") == 16 * n**3
    assert message.endswith("; pass sparse=True, or rows=(start, stop) for a block of rows")


def test_fixed_interface_memory_error_keeps_its_empty_message():
    with pytest.raises(MemoryError) as info:
        zolva.gen_gellmann(10**4)
    assert str(info.value) == ""


def expand_these_matrices(matrices):
    return tensors.expand(matrices, GOOD)


def expand_in_this_basis(basis):
    return tensors.expand(np.eye(2), basis)


def structure_constants_of(basis):
    return tensors.structure_constants(basis)


def anticommutator_constants_of(basis):
    return tensors.anticommutator_constants(basis)


class ComplexFails:
    """An entry whose conversion raises an error of a built-in class."""

    def __complex__(self):
        raise LookupError("no value here")


@pytest.mark.parametrize("array", [
    [[[1, 0], [0, 1]], [[1, 0]]], "abc", {"a": 1}, [[[object()]]], [[[1, "x"], [0, 1]]],
    [[[ComplexFails()]]], [[[10**400]]],
], ids=["ragged", "str", "dict", "object", "str-entry", "entry-raises", "huge-int"])
@pytest.mark.parametrize("function, name", [
    (structure_constants_of, "basis"), (anticommutator_constants_of, "basis"),
    (expand_these_matrices, "matrices"), (expand_in_this_basis, "basis"),
], ids=["structure_constants", "anticommutator_constants", "expand-matrices",
        "expand-basis"])
def test_what_numpy_cannot_convert_raises_as_numpy_does_naming_the_argument(function, name,
                                                                             array):
    with pytest.raises(Exception) as expected:
        np.asarray(array, dtype=np.complex128)
    with pytest.raises(Exception) as got:
        function(array)
    assert type(got.value) is type(expected.value)
    assert str(got.value) == f"{name}: {expected.value}"
    cause = got.value.__cause__
    assert type(cause) is type(expected.value) and str(cause) == str(expected.value)
    assert got.value.__suppress_context__


class OwnError(Exception):
    pass


class ArrayFails:
    def __init__(self, error):
        self.error = error

    def __array__(self, dtype=None, copy=None):
        raise self.error


@pytest.mark.parametrize("error", [KeyboardInterrupt(), OwnError("the caller's own")],
                         ids=["KeyboardInterrupt", "own-class"])
@pytest.mark.parametrize("function", [structure_constants_of, expand_these_matrices,
                                      expand_in_this_basis], ids=lambda f: f.__name__)
def test_conversion_errors_outside_the_built_in_exceptions_pass_unchanged(function, error):
    with pytest.raises(BaseException) as got:
        function(ArrayFails(error))
    assert got.value is error


class RaisingIndex:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


class RaisingFloat:
    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


@pytest.mark.parametrize("call", [
    lambda error: tensors.gellmann(RaisingIndex(error)),
    lambda error: tensors.pauli_words(RaisingIndex(error)),
    lambda error: tensors.spin(RaisingIndex(error)),
    lambda error: tensors.weyl(RaisingIndex(error)),
    lambda error: tensors.structure_constants(GOOD, rows=(RaisingIndex(error), 2)),
    lambda error: tensors.expand(np.eye(2), GOOD, rtol=RaisingFloat(error)),
], ids=["gellmann", "pauli_words", "spin", "weyl", "rows", "expand-rtol"])
@pytest.mark.parametrize("error", [KeyboardInterrupt, LookupError("planted")],
                         ids=["KeyboardInterrupt", "LookupError"])
def test_errors_of_the_callers_objects_pass_unchanged(call, error):
    with pytest.raises(BaseException) as info:
        call(error)
    assert info.value is error or type(info.value) is error


# ---------------------------------------------------------------------------------------
# The caller's code during a call

# A Gell-Mann basis of 330 kB, beyond malloc's mapping threshold: shrunk to one matrix
# (resize with refcheck=False) it keeps only its first page, and the pages after it go back
# to the system, so reading them faults. The hook runs that resize from a conversion.
RESIZE_SETUP = """
import json, numpy as np
from zolva import tensors
basis = tensors.gellmann(12)
matrices = tensors.gellmann(12)

class Hook:
    def __init__(self, value, array):
        self.value, self.array = value, array
    def shrink(self):
        self.array.resize((1, 12, 12), refcheck=False)
    def __index__(self):
        self.shrink(); return self.value
    def __float__(self):
        self.shrink(); return float(self.value)
    def __complex__(self):
        self.shrink(); return complex(self.value)

listed = basis.tolist()
listed[-1][0][0] = Hook(listed[-1][0][0], matrices)
"""


@pytest.mark.parametrize("call, shapes", [
    ("tensors.structure_constants(basis, rows=(Hook(0, basis), 1))", [[1, 1, 1]]),
    ("tensors.structure_constants(basis, rows=slice(None, Hook(1, basis)), sparse=True)",
     [[0, 3], [0]]),
    ("tensors.anticommutator_constants(basis, rows=slice(Hook(0, basis), 1), "
     "check_closure=False)",
     [[1, 1, 1], [1, 1]]),
    ("tensors.structure_constants(basis, rtol=Hook(1e-10, basis))", [[1, 1, 1]]),
    ("tensors.expand(matrices, listed)", [[143, 143], [143]]),
    ("tensors.expand(matrices, basis, rtol=Hook(1e-10, matrices))", [[1, 143], [1]]),
], ids=["rows-tuple", "rows-slice-sparse", "rows-slice-start", "rtol", "matrices-then-basis",
        "expand-rtol"])
def test_caller_code_that_shrinks_an_array_runs_before_the_array_is_read(call, shapes):
    # Every argument is converted before the entries of an array are read, or the array is
    # copied before any more of the caller's code runs: the call sees the array as it is
    # once converted, never memory it gave back.
    script = (f"{RESIZE_SETUP}\nresult = {call}\n"
              "parts = result if isinstance(result, tuple) else (result,)\n"
              "print(json.dumps([list(np.shape(part)) for part in parts]))\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120, check=False)
    assert done.returncode == 0, done.stderr[-2000:]
    assert json.loads(done.stdout) == shapes
