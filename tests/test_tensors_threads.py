"""zolva.tensors computes on every core the process may use, without the GIL.

The thread count follows the CPU affinity of the calling thread, so a test can run the
same call on one core and on all of them and compare the results bit for bit.
"""

import os
import threading
import time
import warnings

import numpy as np
import pytest

import zolva
from zolva import tensors

pytestmark = pytest.mark.skipif(not hasattr(os, "sched_setaffinity"),
                                reason="needs CPU affinity (Linux)")


def random_traceless(d, seed=0):
    rng = np.random.default_rng(seed)
    basis = rng.standard_normal((d * d - 1, d, d)) + 1j * rng.standard_normal((d * d - 1, d, d))
    return basis - np.trace(basis, axis1=1, axis2=2)[:, None, None] * np.eye(d) / d


@pytest.fixture
def one_core():
    """Runs the body on one CPU, then restores the affinity."""
    cpus = os.sched_getaffinity(0)
    if len(cpus) < 2:
        pytest.skip("needs at least two CPUs")

    def run(function):
        os.sched_setaffinity(0, {min(cpus)})
        try:
            return function()
        finally:
            os.sched_setaffinity(0, cpus)

    return run


def arrays(result):
    """Every array of a result, sparse pairs and tuples taken apart."""
    if isinstance(result, tuple):
        return [array for part in result for array in arrays(part)]
    return [result]


# Each above the work below which a call stays on one thread (rows · n · d² = 4e6).
BASES = {
    "gellmann-13": lambda: tensors.gellmann(13),  # sparse orthogonal
    "clock-shift-13": lambda: np.array(zolva.gen_sylvester(13)),  # monomial
    "pauli-words-4": lambda: tensors.pauli_words(4),  # monomial, commuting pairs
    "random-su13": lambda: random_traceless(13),  # dense, through BLAS
}


@pytest.mark.parametrize("make_basis", list(BASES.values()), ids=list(BASES))
@pytest.mark.parametrize("sparse", [False, True], ids=["dense", "sparse"])
def test_one_core_and_all_cores_give_the_same_bits(one_core, make_basis, sparse):
    basis = make_basis()

    def both():
        c = tensors.structure_constants(basis, sparse=sparse)
        a, t = tensors.anticommutator_constants(basis, sparse=sparse)
        return c, a, t

    alone = arrays(one_core(both))
    together = arrays(both())
    assert len(alone) == len(together)
    for x, y in zip(alone, together):
        assert x.shape == y.shape and x.tobytes() == y.tobytes()


def long_structure_constants():
    basis = tensors.pauli_words(6)
    return lambda: tensors.structure_constants(basis, sparse=True, rows=(0, 300))


def long_expansion():
    """5000 matrices in a dense basis of su(12) (U λ U†: well conditioned, not sparse)."""
    rng = np.random.default_rng(1)
    u, _ = np.linalg.qr(rng.standard_normal((12, 12)) + 1j * rng.standard_normal((12, 12)))
    basis = u @ tensors.gellmann(12) @ u.conj().T
    matrices = rng.standard_normal((5000, 12, 12)) + 0j
    return lambda: tensors.expand(matrices, basis)


@pytest.mark.parametrize("make_call", [long_structure_constants, long_expansion],
                         ids=["structure_constants", "expand"])
def test_other_python_threads_run_during_a_long_call(make_call):
    call = make_call()
    started = threading.Event()
    finished = []

    def work():
        started.set()
        call()
        finished.append(time.perf_counter())

    worker = threading.Thread(target=work)
    begun = time.perf_counter()
    worker.start()
    started.wait()
    turns = 0
    while worker.is_alive():
        time.sleep(0.001)
        turns += 1
    worker.join()
    assert finished
    # Holding the GIL, the call would have left this thread no turn until it returned.
    assert turns >= 10, (turns, finished[0] - begun)


@pytest.mark.parametrize("function", [tensors.structure_constants, tensors.anticommutator_constants],
                         ids=["structure", "anticommutator"])
def test_a_basis_refused_on_several_threads_names_its_first_bad_generator(function):
    # Large enough that the generators are scaled on every core: the lowest one that fails
    # is named, as on one thread.
    basis = tensors.pauli_words(4)
    basis[[100, 200]] *= 1e308
    with pytest.raises(ValueError, match=r"^basis generator 100 is too large: its norm overflows$"):
        function(basis)


@pytest.mark.parametrize("function", [tensors.structure_constants, tensors.anticommutator_constants],
                         ids=["structure", "anticommutator"])
@pytest.mark.parametrize("faults, message", [
    # A NaN or infinite entry is named before any norm that overflows, even a lower one.
    ({**{(10, r, r): 1e308 for r in range(4)}, (200, 3, 5): np.nan},
     r"basis\[200, 3, 5\] of shape \(255, 16, 16\) is \(nan\+0j\)$"),
    # The first in the order of the entries.
    ({(150, 0, 2): np.nan, (50, 9, 7): complex(0, np.inf), (50, 12, 0): np.nan},
     r"basis\[50, 9, 7\] of shape \(255, 16, 16\) is infj$"),
], ids=["before-overflow", "first-entry"])
def test_a_basis_refused_on_several_threads_names_its_first_entry_that_is_not_finite(
        function, faults, message):
    basis = tensors.pauli_words(4)
    for index, value in faults.items():
        basis[index] = value
    with pytest.raises(ValueError, match=r"^basis entries must be finite; " + message):
        function(basis)


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs os.fork")
def test_a_forked_child_computes_what_its_parent_did():
    # Large results leave memory kept for later calls; a child forked while another thread
    # computes inherits it, and its calls must neither hang nor differ.
    basis = tensors.gellmann(12)
    expected = tensors.anticommutator_constants(basis, sparse=True)
    busy = threading.Event()
    stop = threading.Event()

    def work():
        while not stop.is_set():
            tensors.structure_constants(basis)
            busy.set()

    worker = threading.Thread(target=work)
    worker.start()
    try:
        busy.wait()
        read, write = os.pipe()
        with warnings.catch_warnings():
            # Python 3.12 warns of fork in a process with threads: the very case here.
            warnings.simplefilter("ignore", DeprecationWarning)
            child = os.fork()
        if child == 0:  # pragma: no cover - runs in the child
            os.close(read)
            (index, value), (t_index, t_value) = tensors.anticommutator_constants(
                basis, sparse=True)
            same = (np.array_equal(index, expected[0][0]) and np.array_equal(value, expected[0][1])
                    and np.array_equal(t_index, expected[1][0])
                    and np.array_equal(t_value, expected[1][1]))
            os.write(write, b"1" if same else b"0")
            os._exit(0)
        os.close(write)
        with os.fdopen(read, "rb") as answer:
            assert answer.read() == b"1"
        assert os.waitpid(child, 0)[1] == 0
    finally:
        stop.set()
        worker.join()


def mixed_gellmann(d, seed):
    """The Gell-Mann matrices of su(d) mixed by a random unitary: a dense basis, well
    conditioned, that goes through BLAS and LAPACK."""
    rng = np.random.default_rng(seed)
    n = d * d - 1
    u, _ = np.linalg.qr(rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n)))
    return np.tensordot(u, tensors.gellmann(d), 1)


def bits(result):
    """The exact value of a result: repr gives each float back to the bit."""
    if isinstance(result, dict):
        return repr(sorted(result.items()))
    return [(array.shape, array.tobytes()) for array in arrays(result)]


def dense_expansion():
    basis = mixed_gellmann(12, 2)
    matrices = np.random.default_rng(3).standard_normal((3000, 12, 12)) + 0j
    return lambda: tensors.expand(matrices, basis)


def fixed_structure_constants():
    basis = list(mixed_gellmann(8, 4))
    return lambda: zolva.get_structure_constants(basis)


def fixed_d_coefficients():
    basis = list(mixed_gellmann(8, 5))
    return lambda: zolva.get_d_coefficients(basis)


@pytest.mark.parametrize("make_call", [dense_expansion, fixed_structure_constants,
                                       fixed_d_coefficients],
                         ids=["expand", "get_structure_constants", "get_d_coefficients"])
def test_a_call_gives_the_same_bits_while_another_thread_computes(make_call):
    # The analyses in the background use BLAS and LAPACK on every core; no setting of
    # theirs may reach the call in front.
    call = make_call()
    alone = bits(call())
    background = mixed_gellmann(12, 6)
    running = threading.Event()
    stop = threading.Event()

    def work():
        while not stop.is_set():
            running.set()
            tensors.structure_constants(background)
            tensors.anticommutator_constants(background)

    worker = threading.Thread(target=work)
    worker.start()
    try:
        running.wait()
        for _ in range(30):
            assert bits(call()) == alone
    finally:
        stop.set()
        worker.join()


def spin_chain(n, delta):
    """X X + Y Y + delta Z Z on each bond of an open chain of n sites."""
    paulis = [np.array([[0, 1], [1, 0]], complex), np.array([[0, -1j], [1j, 0]]),
              np.diag([1.0, -1.0]).astype(complex)]

    def on(q, p):
        return np.kron(np.kron(np.eye(2 ** q), np.kron(p, p)), np.eye(2 ** (n - q - 2)))

    return np.array([on(q, paulis[0]) + on(q, paulis[1]) + delta * on(q, paulis[2])
                     for q in range(n - 1)])


# Large enough that the commutators, projections and output go over the threads.
CLOSURES = {
    "xxz-6": lambda: spin_chain(6, 0.5),  # blocks of the magnetisation, many levels
    "random-pair-12": lambda: random_traceless(12)[:2],  # complex, one block, su(12)
}


@pytest.mark.parametrize("make_generators", list(CLOSURES.values()), ids=list(CLOSURES))
def test_lie_closure_and_center_give_the_same_bits_on_one_core_and_all(one_core,
                                                                        make_generators):
    generators = make_generators()
    many = tensors.lie_closure(generators)
    one = one_core(lambda: tensors.lie_closure(generators))
    assert many.tobytes() == one.tobytes()
    assert tensors.center(many).tobytes() == one_core(lambda: tensors.center(many)).tobytes()
