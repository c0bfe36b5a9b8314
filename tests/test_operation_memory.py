"""Memory of su_commutator, cross and dot: each input array is copied once, the copies
are gone before the result is copied into its array, and a result must fit in memory
twice (as it is built and as the caller's array), as for the generators.

Peaks are read in a child interpreter (the high-water mark of its resident memory, VmHWM;
not ru_maxrss, which a child inherits from the parent's memory), with a broadcast
coefficient array that takes 16 bytes as an argument and 64 MiB once copied."""

import os
import subprocess
import sys

import pytest

from helpers import outcome_in_child

# Under AddressSanitizer freed memory waits in a quarantine: peaks say nothing there.
SANITIZED = os.environ.get("ZOLVA_SANITIZED") == "1"

PEAK_SCRIPT = """
import sys
import numpy as np
import zolva

big = np.broadcast_to(np.complex128(1 + 1j), (2048, 2048))
small = np.ones((4, 1), dtype=np.complex128)
basis = [np.eye(2, dtype=np.complex128)] * 4
pairs = {(0, 1): (2, 1j)}
calls = {
    "cross-l_a": lambda: zolva.cross(big, small, pairs),
    "dot-l_a": lambda: zolva.dot(big, small, {(0, 1, 2): 1j}),
    "su_commutator-l_a": lambda: zolva.su_commutator(big, small, pairs, basis),
    "su_commutator-l_b": lambda: zolva.su_commutator(small, big, pairs, basis),
}
zolva.cross(small, small, {})  # NumPy's API loaded, first-call allocations made

def resident(field):
    with open("/proc/self/status") as status:
        line = next(line for line in status if line.startswith(field + ":"))
    return int(line.split()[1]) * 1024

before = resident("VmRSS")
result = calls[sys.argv[1]]()
print((resident("VmHWM") - before) / big.nbytes)
"""

# Copies of the big array's size alive together at the peak: cross and dot build a
# result shaped like l_a (with the copy of l_a, then with the result's array); the
# commutator's result is 2x2, so only the copy counts.
PEAK_COPIES = {"cross-l_a": 2, "dot-l_a": 2, "su_commutator-l_a": 1, "su_commutator-l_b": 1}


@pytest.mark.skipif(SANITIZED, reason="resident memory says nothing under AddressSanitizer")
@pytest.mark.parametrize("call, copies", PEAK_COPIES.items(), ids=PEAK_COPIES.keys())
def test_peak_memory_holds_each_array_once(call, copies):
    done = subprocess.run([sys.executable, "-c", PEAK_SCRIPT, call], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert float(done.stdout) < copies + 0.5


# su_commutator's result is n x n for a first basis matrix of n rows, which may be a
# broadcast column of n entries: a result that fits in memory once but not twice. The
# call must end with MemoryError before anything of it is built.
#
# When the check is missing the result is built and copied, filling the machine's
# memory before the child is killed, so this runs only on request.

def side_held_once_but_not_twice():
    physical = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    return int((0.75 * physical / 16) ** 0.5)


@pytest.mark.skipif(os.environ.get("ZOLVA_TEST_MEMORY_LIMITS") != "1",
                    reason="fills all memory when it fails; set ZOLVA_TEST_MEMORY_LIMITS=1")
def test_commutator_that_fits_in_memory_once_but_not_twice_is_a_memory_error():
    n = side_held_once_but_not_twice()
    setup = ("import numpy as np, zolva\n"
             f"first = np.broadcast_to(np.complex128(1), ({n}, 1))\n"
             "a = np.ones((1, 1), dtype=np.complex128)")
    call = "zolva.su_commutator(a, a, {(0, 0): (0, 1.0)}, [first])"
    assert outcome_in_child(setup, call) == "MemoryError"
