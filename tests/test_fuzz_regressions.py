"""Faults found by fuzzing (fuzz/fuzz_zolva.py), each reduced to its smallest call, with
the behaviour the module must have instead.

Both faults hold the interpreter for good (a call that never returns, a process the
kernel kills), so each call runs in a child process: a regression fails its test instead
of taking the suite down with it.
"""

import os
import subprocess
import sys

import pytest

from helpers import outcome_in_child

# ---------------------------------------------------------------------------------------
# A complex128 array with no elements but 2**58 rows, as np.empty((2**58, 0)) makes it for
# free. Copying it, or listing its entries, must not step through its rows one by one:
# that took years, with the GIL held and Ctrl-C ignored.

EMPTY_ROWS_SCRIPT = """
import sys
import numpy as np
import zolva

empty = np.empty((2**58, 0), dtype=np.complex128)
one = np.ones((1, 1), dtype=np.complex128)
pauli_x = np.array([[0, 1], [1, 0]], dtype=np.complex128)
try:
    result = eval(sys.argv[1])
except BaseException as error:
    print(type(error).__name__)
else:
    print(result.shape, result.dtype, np.count_nonzero(result))
print(empty.flags.writeable)
"""

ROWS = 2**58

EMPTY_ROWS_CASES = [
    # (id, call, what it prints: the result's shape, dtype and non-zero count, or the error)
    ("cross-l_a", "zolva.cross(empty, one, {(0, 0): (0, 1j)})", f"({ROWS}, 0) complex128 0"),
    ("cross-l_b", "zolva.cross(one, empty, {(0, 0): (0, 1j)})", "(1, 1) complex128 0"),
    ("dot-l_a", "zolva.dot(empty, one, {(0, 0, 0): 1j})", f"({ROWS}, 0) complex128 0"),
    ("su_commutator-l_b", "zolva.su_commutator(one, empty, {(0, 0): (0, 1j)}, [pauli_x])",
     "(2, 2) complex128 0"),
    ("get_structure_constants-basis", "zolva.get_structure_constants([empty])",
     "InternalError"),
]


@pytest.mark.parametrize("call, expected", [case[1:] for case in EMPTY_ROWS_CASES],
                         ids=[case[0] for case in EMPTY_ROWS_CASES])
def test_array_without_elements_but_huge_row_count_is_read_at_once(call, expected):
    try:
        done = subprocess.run([sys.executable, "-c", EMPTY_ROWS_SCRIPT, call],
                              capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{call} did not return: the module walks the 2**58 empty rows")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [expected, "True"]


# ---------------------------------------------------------------------------------------
# gen_sylvester(d) for a d whose d**2 - 1 matrices of d**2 entries fit in physical memory
# once, but not twice: the module's check before building passes, the result is built,
# and the NumPy copies of it then need as much again, so the kernel kills the process
# (d = 199 on a machine of 23.5 GiB). The call must end with MemoryError or InternalError
# instead (or, if memory allows after all, return).
#
# When the fault is present this test fills the machine's memory before the child is
# killed, so it runs only on request.

def largest_dimension_held_once():
    physical = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    d = int((physical / 16) ** 0.25)
    while (d + 1) ** 4 * 16 <= physical:
        d += 1
    while d**4 * 16 > physical:
        d -= 1
    return d


@pytest.mark.skipif(os.environ.get("ZOLVA_TEST_MEMORY_LIMITS") != "1",
                    reason="fills all memory when it fails; set ZOLVA_TEST_MEMORY_LIMITS=1")
@pytest.mark.parametrize("function", ["gen_sylvester", "gen_gellmann"])
def test_result_that_fits_in_memory_once_but_not_with_its_copies(function):
    d = largest_dimension_held_once()
    outcome = outcome_in_child("import zolva", f"zolva.{function}({d})")
    assert outcome in {"MemoryError", "InternalError", "returned"}


# ---------------------------------------------------------------------------------------
# A short run of each mode of fuzz/fuzz_events.py (threads, fork, signals): the harness
# works, and the module passes its oracle on the first inputs.

FUZZ_EVENTS = os.path.join(os.path.dirname(__file__), os.pardir, "fuzz", "fuzz_events.py")


@pytest.mark.parametrize("mode", ["threads", "fork", "signals"])
def test_a_short_fuzzing_run_under_threads_fork_and_signals(mode, tmp_path):
    pytest.importorskip("atheris")
    environment = {**os.environ, "ZOLVA_FUZZ_EVENTS": mode}
    try:
        done = subprocess.run([sys.executable, os.path.abspath(FUZZ_EVENTS), "-atheris_runs=60",
                               "-seed=1", "-timeout=20"], capture_output=True, text=True,
                              timeout=120, cwd=tmp_path, env=environment)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the {mode} run hung")
    report = "\n".join(line for line in done.stderr.splitlines()
                       if not line.startswith("zolva: internal error:"))
    assert done.returncode == 0, report[-3000:]
    assert "Done 60 in " in report, report[-3000:]


# ---------------------------------------------------------------------------------------
# tensors.lie_closure of matrices whose entries are subnormal, or so large that their
# squares overflow: the norm of each generator came out 0 or infinite, so the generators
# counted as zero and the closure came back empty; the Hermitian test, on the same sums,
# let non-Hermitian matrices through. Found with the closure's oracle: a result that does
# not span the generators. The first case is the fuzzer's, the others its neighbours.

E12 = "np.array([[0, 1], [0, 0]], complex)"

RANGE_END_CASES = [
    # (id, generators, dimension)
    ("one-subnormal-entry", "np.array([[1.0113582e-316]], complex)", 1),
    ("subnormal-pauli-pair", "5e-324 * np.array([[[0, 1], [1, 0]], [[1, 0], [0, -1]]])", 3),
    ("huge-pauli-pair", "1e300 * np.array([[[0, 1], [1, 0]], [[1, 0], [0, -1]]])", 3),
    ("huge-raising-lowering", f"1e300 * np.array([{E12}, {E12}.T])", 3),
    ("huge-raising", f"1.7e308 * {E12}", 1),
]


@pytest.mark.parametrize("generators, dimension", [case[1:] for case in RANGE_END_CASES],
                         ids=[case[0] for case in RANGE_END_CASES])
def test_lie_closure_at_the_ends_of_the_floating_point_range(generators, dimension):
    import numpy as np

    from zolva import tensors

    given = eval(generators)
    basis = tensors.lie_closure(given)
    assert len(basis) == dimension
    flat = basis.reshape(len(basis), -1)
    given = given.reshape(-1, flat.shape[1]).astype(complex)
    # Scaled part by part: NumPy's complex division by a subnormal overflows.
    scale = np.maximum(np.abs(given.real), np.abs(given.imag)).max(axis=1, keepdims=True)
    unit = given.real / scale + 1j * (given.imag / scale)
    np.testing.assert_allclose(unit - (unit @ flat.conj().T) @ flat, 0, atol=1e-12)


# A short run of the harness on tensors.lie_closure and tensors.center alone: their
# arguments and their oracle work, and the module passes it on the first inputs.

FUZZ_ZOLVA = os.path.join(os.path.dirname(__file__), os.pardir, "fuzz", "fuzz_zolva.py")


def test_a_short_fuzzing_run_of_the_closure_and_its_centre(tmp_path):
    pytest.importorskip("atheris")
    environment = {**os.environ, "ZOLVA_FUZZ_ONLY": "tensors.lie_closure,tensors.center"}
    try:
        done = subprocess.run([sys.executable, os.path.abspath(FUZZ_ZOLVA), "-atheris_runs=400",
                               "-seed=1", "-timeout=20"], capture_output=True, text=True,
                              timeout=120, cwd=tmp_path, env=environment)
    except subprocess.TimeoutExpired:
        pytest.fail("the run hung")
    report = "\n".join(line for line in done.stderr.splitlines()
                       if not line.startswith("zolva: internal error:"))
    assert done.returncode == 0, report[-3000:]
    assert "Done 400 in " in report, report[-3000:]
