"""The type information (stubs/zolva-stubs, installed with the module) describes the
module: strict mypy accepts the examples and every argument form that works at run time,
rejects the forms that do not, the stubs declare every public name, and the docstrings of
the nine functions, whose reference they are, hold examples that run."""

import ast
import collections
import doctest
import pathlib
import re
import subprocess
import sys

import pytest

import zolva
from zolva import tensors
from helpers import assert_internal_error

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUBS = ROOT / "stubs" / "zolva-stubs"
NINE = zolva.__all__[1:]


def run_mypy(*arguments: str) -> subprocess.CompletedProcess[str]:
    pytest.importorskip("mypy")
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", *arguments],
        capture_output=True, text=True, cwd=ROOT, check=False,
    )


def test_examples_pass_strict_mypy():
    result = run_mypy("examples/")
    assert result.returncode == 0, result.stdout + result.stderr


# Every form the stubs accept, run as well: a stacked 3-D basis, a tuple basis, tables with
# float and int coefficients, __version__, the submodule, InternalError named for a cast.
ACCEPTED = """\
from __future__ import annotations

from typing import cast

import numpy as np
import numpy.typing as npt

import zolva

basis = zolva.gen_gellmann(3)
stack: npt.NDArray[np.complex128] = np.stack(basis)
f = zolva.get_structure_constants(stack)
d = zolva.get_d_coefficients(tuple(basis))
float_pairs: dict[tuple[int, int], tuple[int, float]] = {(3, 1): (0, -2.0)}
int_triples: dict[tuple[int, int, int], int] = {(3, 3, 4): 1}
a = np.zeros((8, 1), np.complex128)
b = np.zeros((8, 1), np.complex128)
a[3] = b[1] = 1
results = [zolva.cross(a, b, float_pairs), zolva.su_commutator(a, b, f, stack),
           zolva.dot(a, a, int_triples), zolva.dot(a, a, d)]
version: str = zolva.__version__
lam: npt.NDArray[np.complex128] = zolva.tensors.gellmann(3)


def internal_error(exc: BaseException) -> zolva.InternalError | None:
    if type(exc).__name__ == "InternalError":
        return cast("zolva.InternalError", exc)
    return None


try:
    zolva.gen_sylvester(0)
except BaseException as exc:
    error = internal_error(exc)
    if error is None:
        raise
    print(type(error).__name__)
print(results[0][0, 0].real, results[2][4, 0].real, np.allclose(results[1], -2 * basis[0]))
"""


def test_accepted_forms_pass_strict_mypy_and_run(tmp_path):
    program = tmp_path / "accepted.py"
    program.write_text(ACCEPTED)
    result = run_mypy(str(program))
    assert result.returncode == 0, result.stdout + result.stderr
    done = subprocess.run([sys.executable, str(program)], capture_output=True, text=True,
                          check=True)
    assert done.stdout.split() == ["InternalError", "-2.0", "1.0", "True"]


MISUSE_PRELUDE = "import numpy as np\nimport zolva\na = np.zeros((3, 1), np.complex128)\n"
MISUSES = [
    # (statement, number of errors mypy reports on its line)
    ("zolva.gen_sylvester('3')", 1),
    ("zolva.gen_su2(1j)", 1),
    ("zolva.cross(1, 2, {})", 2),
    ("table: dict[tuple[int, int, int], complex] = zolva.get_structure_constants([])", 1),
    ("zolva.get_d_coefficients([[1j]])", 1),
    ("zolva.su_commutator(a, a, {}, 'basis')", 1),
    ("zolva.cross(a, a, {(0, 1, 2): 1.0})", 1),
    ("zolva.dot(a, a, {(0, 1): (2, 1.0)})", 1),
    ("zolva.cross(a, a, {(0, 1): (2, '2j')})", 1),
    ("number: int = zolva.__version__", 1),
]


def test_wrong_argument_types_are_reported(tmp_path):
    program = tmp_path / "misuse.py"
    program.write_text(MISUSE_PRELUDE + "".join(f"{line}\n" for line, _ in MISUSES))
    result = run_mypy(str(program))
    assert result.returncode == 1
    first = MISUSE_PRELUDE.count("\n") + 1
    expected = {first + i: errors for i, (_, errors) in enumerate(MISUSES)}
    reported = collections.Counter(
        int(line) for line in re.findall(r"^[^:\n]+:(\d+): error:", result.stdout, re.M))
    assert reported == expected, result.stdout


def stub_module(name):
    return ast.parse((STUBS / name).read_text(encoding="utf-8"))


def declared_names(tree):
    """The names a stub declares at top level: functions, classes, annotated and assigned
    names, and imported modules."""
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(t.id for t in node.targets if isinstance(t, ast.Name))
        elif isinstance(node, ast.ImportFrom) and node.module is None:
            names.update(alias.asname or alias.name for alias in node.names)
    return names


@pytest.mark.parametrize("module, stub", [(zolva, "__init__.pyi"), (tensors, "tensors.pyi")],
                         ids=["zolva", "zolva.tensors"])
def test_every_public_runtime_name_has_a_stub_and_no_stub_function_is_invented(module, stub):
    tree = stub_module(stub)
    public = {name for name in vars(module) if not name.startswith("_")}
    public |= {"__all__"} | ({"__version__"} if hasattr(module, "__version__") else set())
    assert public <= declared_names(tree)
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    assert functions <= public


def test_internal_error_of_the_stub_names_the_runtime_class_without_pretending_an_attribute():
    [declared] = [node for node in stub_module("__init__.pyi").body
                  if isinstance(node, ast.ClassDef) and node.name == "InternalError"]
    assert [ast.unparse(base) for base in declared.bases] == ["BaseException"]
    assert [ast.unparse(d) for d in declared.decorator_list] == ["type_check_only"]
    cls = type(assert_internal_error(zolva.gen_sylvester, 0))
    assert (cls.__module__, cls.__qualname__, cls.__bases__) == (
        "zolva", "InternalError", (BaseException,))
    assert not hasattr(zolva, "InternalError")


def stub_docstrings():
    """Name -> docstring of each function and class of the zolva stub."""
    return {node.name: ast.get_docstring(node) for node in stub_module("__init__.pyi").body
            if isinstance(node, (ast.FunctionDef, ast.ClassDef))}


def test_module_stub_has_a_docstring_and_every_function_and_class_one():
    assert ast.get_docstring(stub_module("__init__.pyi"))
    docs = stub_docstrings()
    assert sorted(docs) == sorted(NINE + ["InternalError"])
    assert all(docs.values())


@pytest.mark.parametrize("name", NINE)
def test_function_docstring_has_the_numpydoc_sections(name):
    doc = stub_docstrings()[name]
    for section in ("Parameters", "Returns", "Raises", "Notes", "Examples"):
        assert re.search(rf"^{section}\n-{{{len(section)}}}$", doc, re.M), section
    parameters = doc.split("Parameters\n----------\n")[1].split("\n\n")[0]
    documented = re.findall(r"^(\w+(?:, \w+)*) :", parameters, re.M)
    signature = next(node for node in stub_module("__init__.pyi").body
                     if isinstance(node, ast.FunctionDef) and node.name == name).args.args
    assert ", ".join(documented).split(", ") == [a.arg for a in signature]


@pytest.mark.parametrize("name", NINE + ["InternalError"])
def test_docstring_examples_print_what_they_say(name):
    test = doctest.DocTestParser().get_doctest(stub_docstrings()[name], {}, name,
                                               str(STUBS / "__init__.pyi"), 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    assert runner.failures == 0
    assert runner.tries > 0
