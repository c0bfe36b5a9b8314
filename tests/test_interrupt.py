"""Ctrl-C during a long call: the call ends with KeyboardInterrupt, its input arrays are
writeable again and the module keeps working. The GIL stays held during the call, so the
signal comes from another process."""

import os
import signal
import subprocess
import sys

import numpy as np
import pytest

import zolva
from zolva import tensors


@pytest.fixture
def interrupt_soon():
    """Sends SIGINT to this process shortly after the test starts its call. Python's own
    handler is put in place first: a shell starts background jobs with SIGINT ignored, and
    Python then leaves it so."""
    killers = []
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)

    def start(delay: float = 0.3) -> None:
        killers.append(subprocess.Popen(
            ["sh", "-c", f"sleep {delay}; kill -INT {os.getpid()}"]))

    yield start
    for killer in killers:
        killer.wait()
    signal.signal(signal.SIGINT, previous)


def big_table_for_dot():
    rng = np.random.default_rng(0)
    keys = rng.integers(0, 2000, size=(2_000_000, 3))
    return {tuple(map(int, key)): 1.0 for key in keys}


@pytest.mark.parametrize("analysis", [zolva.get_structure_constants, zolva.get_d_coefficients],
                         ids=["structure-constants", "d-coefficients"])
def test_long_analysis_answers_ctrl_c(interrupt_soon, analysis):
    basis = zolva.gen_sylvester(32)  # a million pairs: several seconds of work
    interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        analysis(basis)
    assert all(matrix.flags.writeable for matrix in basis)
    assert len(zolva.get_structure_constants(zolva.gen_gellmann(2))) == 6


@pytest.mark.parametrize("analysis", [tensors.structure_constants,
                                      tensors.anticommutator_constants],
                         ids=["structure-constants", "anticommutator-constants"])
def test_long_tensor_analysis_answers_ctrl_c(interrupt_soon, analysis):
    basis = tensors.pauli_words(6)  # 16.7 million pairs of 64 x 64 words: a third of a
    interrupt_soon(0.05)             # second on many cores
    with pytest.raises(KeyboardInterrupt):
        analysis(basis, sparse=True)  # dense, the result alone would be 17 GB
    assert tensors.structure_constants(tensors.gellmann(2)).shape == (3, 3, 3)


def test_long_dot_answers_ctrl_c(interrupt_soon):
    table = big_table_for_dot()
    column = np.ones((2000, 1), dtype=np.complex128)
    interrupt_soon(0.1)
    with pytest.raises(KeyboardInterrupt):
        zolva.dot(column, column, table)
    assert column.flags.writeable
    assert zolva.dot(column[:3], column[:3], {(0, 1, 2): 1})[2, 0] == 2


def test_handler_of_the_caller_decides(interrupt_soon):
    """The signal's Python handler runs inside the call; whatever it raises ends the call."""

    class Stop(Exception):
        pass

    def handler(signum, frame):
        raise Stop

    previous = signal.signal(signal.SIGINT, handler)
    try:
        basis = zolva.gen_sylvester(32)
        interrupt_soon()
        with pytest.raises(Stop):
            zolva.get_structure_constants(basis)
        assert all(matrix.flags.writeable for matrix in basis)
    finally:
        signal.signal(signal.SIGINT, previous)


DENSE_FACTORISATION_INTERRUPTED = r"""
import os, signal, sys, time
import numpy as np
from zolva import tensors
os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})  # one CPU: seconds of work
d = 48
rng = np.random.default_rng(0)
basis = rng.normal(size=(d * d - 1, d, d)) + 1j * rng.normal(size=(d * d - 1, d, d))
def interrupt(*_):
    raise KeyboardInterrupt
signal.signal(signal.SIGALRM, interrupt)
sent = time.monotonic() + 0.5  # the handler runs only once the call checks for signals
signal.setitimer(signal.ITIMER_REAL, 0.5)
try:
    getattr(tensors, sys.argv[1])(basis, rows=(0, 1), check_closure=False)
except KeyboardInterrupt:
    print(time.monotonic() - sent)
else:
    print("finished")
"""


@pytest.mark.parametrize("analysis", ["structure_constants", "anticommutator_constants"])
def test_dense_factorisation_answers_ctrl_c_at_once(analysis):
    # One row of a dense su(48) basis: nearly all the time goes into the factorisation.
    run = subprocess.run([sys.executable, "-c", DENSE_FACTORISATION_INTERRUPTED, analysis],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    latency = float(run.stdout)  # "finished" fails here: the call was never interrupted
    assert latency < 1.0
