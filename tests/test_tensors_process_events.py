"""zolva.tensors calls when the process around them changes: the interpreter exits while
daemon threads compute, or no thread can be started. Each case runs in a child
interpreter with a timeout, since the faults kill or hang it."""

import subprocess
import sys
import textwrap

import pytest

PRELUDE = """
import os, resource, signal, sys, threading, time, warnings
import numpy as np
import zolva
from zolva import tensors

def mixed_gellmann(d, seed):
    rng = np.random.default_rng(seed)
    n = d * d - 1
    u, _ = np.linalg.qr(rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n)))
    return np.tensordot(u, tensors.gellmann(d), 1)

# Calls long enough that the one in flight is inside a parallel section. Their inputs are
# made here, once: NumPy's own OpenBLAS, in a daemon thread at exit, can hang the exit.
PAULI_6 = tensors.pauli_words(6)
MIXED_1, MIXED_3 = mixed_gellmann(12, 1), mixed_gellmann(12, 3)
MATRICES = np.random.default_rng(2).standard_normal((20000, 12, 12)) + 0j
LONG_CALLS = {
    "structure_constants": lambda: tensors.structure_constants(
        PAULI_6, sparse=True, rows=(0, 600)),
    "anticommutator_constants": lambda: tensors.anticommutator_constants(MIXED_1),
    "expand": lambda: tensors.expand(MATRICES, MIXED_3),
}
"""


def run_child(body, timeout=120):
    script = PRELUDE + textwrap.dedent(body)
    try:
        return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired as error:
        pytest.fail(f"the child hung: {error}")


CALLS = ["structure_constants", "anticommutator_constants", "expand"]


@pytest.mark.parametrize("call", CALLS)
def test_the_interpreter_exits_while_daemon_threads_are_inside_calls(call):
    # CPython ends each daemon thread with pthread_exit once it takes the GIL back (in
    # the call's signal check, or when the call returns): the unwinding must pass.
    done = run_child(f"""
        started = threading.Barrier(4)
        def work():
            started.wait()
            while True:
                LONG_CALLS[{call!r}]()
        for _ in range(3):
            threading.Thread(target=work, daemon=True).start()
        started.wait()
        time.sleep(0.3)

        class Lingering:
            # Destroyed as the interpreter finalizes: the threads then take the GIL back.
            def __del__(self):
                time.sleep(0.5)

        lingering = Lingering()
        print("exiting", flush=True)
    """)
    assert (done.returncode, done.stdout) == (0, "exiting\n"), done.stderr[-2000:]
    assert done.stderr == ""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs CPU affinity (Linux)")
def test_a_call_runs_on_its_callers_thread_where_no_thread_can_be_started():
    # On one CPU no helper is started; then, with the address space too small for a
    # thread's stack, none can be: the same call runs on the caller's thread alone.
    done = run_child("""
        basis = tensors.pauli_words(4)
        cpus = os.sched_getaffinity(0)
        os.sched_setaffinity(0, {min(cpus)})
        expected = tensors.structure_constants(basis, sparse=True)
        os.sched_setaffinity(0, cpus)
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) for line in status if line.startswith("VmSize"))
        resource.setrlimit(resource.RLIMIT_AS, ((size + 4096) * 1024, resource.RLIM_INFINITY))
        try:
            threading.Thread(target=print).start()
        except RuntimeError:
            pass
        else:
            raise SystemExit("a thread could still be started")
        got = tensors.structure_constants(basis, sparse=True)
        print(all(np.array_equal(x, y) for x, y in zip(expected, got)))
    """)
    assert (done.returncode, done.stdout, done.stderr) == (0, "True\n", "")

