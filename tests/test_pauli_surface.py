"""The surface of zolva.pauli: its names, signatures and docstrings, their checked
examples, its typed stub, the GIL released for long work and Ctrl-C answered."""

import ast
import doctest
import inspect
import pathlib
import re
import subprocess
import sys
import threading

import numpy as np
import pytest

import zolva
from zolva import pauli
from helpers import outcome_in_child

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUB = ROOT / "stubs" / "zolva-stubs" / "pauli.pyi"
OPTIONS = "*, sparse=True, rows=None, check_closure=True, d=2"
SIGNATURES = {
    "labels": "(words, *, d=2)",
    "codes": "(words, *, d=2)",
    "matrices": "(words, *, d=2)",
    "multiply": "(a, b, *, d=2)",
    "commutes": "(a, b=None, *, d=2)",
    "structure_constants": f"(words, {OPTIONS})",
    "anticommutator_constants": f"(words, {OPTIONS})",
    "lie_closure": "(words, *, max_dim=None, d=2)",
    "expand": "(matrices, *, d=2)",
}
NAMES = list(SIGNATURES)


def test_module_lists_its_functions_and_leaves_zolva_all_alone():
    assert pauli.__all__ == NAMES
    assert "pauli" not in zolva.__all__
    for name in NAMES:
        function = getattr(pauli, name)
        assert function.__name__ == name and function.__module__ == "zolva.pauli"


def test_importing_zolva_does_not_import_numpy():
    done = subprocess.run([sys.executable, "-c", "import sys, zolva.pauli\n"
                           "print('numpy' in sys.modules)"],
                          capture_output=True, text=True, check=True)
    assert done.stdout.split() == ["False"]


@pytest.mark.parametrize("name", NAMES)
def test_signature(name):
    assert str(inspect.signature(getattr(pauli, name))) == SIGNATURES[name]


@pytest.mark.parametrize("name", NAMES)
def test_docstring_has_the_numpydoc_sections(name):
    doc = getattr(pauli, name).__doc__
    for section in ("Parameters", "Returns", "Raises", "Notes", "Examples"):
        assert re.search(rf"^{section}\n-+$", doc, re.M), section


@pytest.mark.parametrize("name", NAMES)
def test_docstring_examples_print_what_they_say(name):
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for test in doctest.DocTestFinder().find(getattr(pauli, name), name, globs={}):
        runner.run(test)
    assert runner.failures == 0
    assert runner.tries > 0


def stub_docstrings():
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef) and ast.get_docstring(node) is not None:
            found.setdefault(node.name, ast.get_docstring(node, clean=False))
    return ast.get_docstring(tree, clean=False), found


def test_stub_carries_the_runtime_docstrings():
    module_doc, functions = stub_docstrings()
    assert module_doc.strip() == pauli.__doc__.strip()
    assert sorted(functions) == sorted(NAMES)
    for name, doc in functions.items():
        assert inspect.cleandoc(doc) == inspect.cleandoc(getattr(pauli, name).__doc__), name


def test_stub_passes_strict_mypy_and_catches_misuse(tmp_path):
    pytest.importorskip("mypy")
    good = tmp_path / "good.py"
    good.write_text(
        "import numpy as np\n"
        "import numpy.typing as npt\n"
        "from zolva import pauli\n"
        "words: npt.NDArray[np.uint8] = pauli.lie_closure(['XX', 'ZI'], max_dim=10)\n"
        "names: list[str] = pauli.labels(words)\n"
        "index, value = pauli.structure_constants(words, rows=(0, 1))\n"
        "c: npt.NDArray[np.complex128] = pauli.structure_constants(words, sparse=False)\n"
        "(a, t) = pauli.anticommutator_constants(names, check_closure=False)\n"
        "phase, product = pauli.multiply('XY', names)\n"
        "table: npt.NDArray[np.bool_] = pauli.commutes(words)\n"
        "x: npt.NDArray[np.complex128] = pauli.expand(pauli.matrices(words))\n"
        "print(index.shape, value.dtype, c.shape, a, t, phase, product, table, x)\n"
        "qudits = pauli.lie_closure([[[1], [0]], [[0], [1]]], max_dim=8, d=3)\n"
        "y: npt.NDArray[np.complex128] = pauli.expand(pauli.matrices(qudits, d=3), d=3)\n"
        "print(pauli.codes(qudits, d=3).shape, pauli.multiply(qudits, qudits, d=3), y,\n"
        "      pauli.commutes(qudits, d=3), pauli.structure_constants(qudits, d=3))\n"
    )
    bad = tmp_path / "bad.py"
    bad.write_text(
        "from zolva import pauli\n"
        "label: str = pauli.labels('XX')\n"
        "pauli.structure_constants(['X'], False)\n"
        "pauli.lie_closure('XX', 3)\n"
        "pauli.expand(pauli.matrices('X'), 2)\n"
    )
    for program, returncode, errors in [(good, 0, 0), (bad, 1, 4)]:
        done = subprocess.run([sys.executable, "-m", "mypy", "--strict", str(program)],
                              capture_output=True, text=True, cwd=ROOT, check=False)
        assert done.returncode == returncode, done.stdout + done.stderr
        assert done.stdout.count("error:") == errors, done.stdout


XXZ_12 = ("words = [('I' * i + p + p).ljust(12, 'I') for i in range(11) for p in 'XYZ']\n"
          # 30,000 distinct random words: 9e8 pairs, few products among them.
          "w = np.random.default_rng(0).choice(4**12, 30000, replace=False)\n"
          "many = (w[:, None] >> (2 * np.arange(11, -1, -1))) & 3")


def test_long_closures_release_the_gil():
    # A thread counts while the closure runs; holding the GIL it could not.
    words = [("I" * i + p + p).ljust(11, "I") for i in range(10) for p in "XYZ"]
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = len(ticks)
        pauli.lie_closure(words)
        during = len(ticks) - before
    finally:
        done.set()
        counter.join()
    assert during > 100


@pytest.mark.parametrize("call", [
    "pauli.lie_closure(words)",
    "pauli.structure_constants(many, check_closure=False)",
    "pauli.expand(np.broadcast_to(np.ones((1024, 1024)), (24, 1024, 1024)))",
], ids=["lie_closure", "structure_constants", "expand"])
def test_ctrl_c_ends_a_long_call(call):
    setup = ("import signal, threading, numpy as np\nfrom zolva import pauli\n" + XXZ_12 + "\n"
             "threading.Timer(0.1, signal.raise_signal, (signal.SIGINT,)).start()")
    assert outcome_in_child(setup, call, timeout=120) == "KeyboardInterrupt"
