"""examples/dask_row_blocks.py: row blocks computed on a 2-worker Dask cluster, reached
by its scheduler address, assemble into the single call's sparse structure constants bit
for bit."""

import pathlib
import runpy
import types

import numpy as np
import pytest

from zolva import tensors

distributed = pytest.importorskip("distributed")

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "dask_row_blocks.py"


def load_example():
    # Run as a module of its own name, not as __main__, so that it defines without running.
    return types.SimpleNamespace(**runpy.run_path(str(EXAMPLE), run_name="dask_row_blocks"))


example = load_example()


@pytest.fixture(scope="module")
def client():
    # Worker processes, as on a real cluster: each block is pickled across.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster.scheduler_address) as connected:
            yield connected


def random_basis(n, d, seed):
    """n generic matrices of side d: dense, neither orthogonal nor normalised."""
    rng = np.random.default_rng(seed)
    return rng.standard_normal((n, d, d)) + 1j * rng.standard_normal((n, d, d))


BASES = {
    "gellmann-su5": lambda: tensors.gellmann(5),
    "pauli-2-qubits": lambda: tensors.pauli_words(2),
    "spin-3/2": lambda: tensors.spin(1.5),
    # The full matrix algebra gl(3) in a random basis: closed, dense, ill-scaled rows.
    "random-gl3": lambda: random_basis(9, 3, seed=7),
}

SPLITS = {
    "even": lambda n: example.row_blocks(n, 4),
    "more blocks than workers, sizes within one": lambda n: example.row_blocks(n, 7),
    "one block": lambda n: [(0, n)],
    "empty and single-row blocks": lambda n: [(0, 0), (0, 1), (1, 1), (1, n - 1), (n - 1, n)],
}


@pytest.mark.parametrize("split", SPLITS.values(), ids=SPLITS.keys())
@pytest.mark.parametrize("make_basis", BASES.values(), ids=BASES.keys())
def test_blocks_on_the_cluster_assemble_to_the_single_call(client, make_basis, split):
    basis = make_basis()
    whole_index, whole_value = tensors.structure_constants(basis, sparse=True)
    index, value = example.structure_constants_in_blocks(client, basis, split(len(basis)))
    assert index.dtype == whole_index.dtype and index.shape == whole_index.shape
    assert value.dtype == whole_value.dtype and value.shape == whole_value.shape
    assert index.tobytes() == whole_index.tobytes()
    assert value.tobytes() == whole_value.tobytes()


@pytest.mark.parametrize("n, count", [(1, 4), (5, 2), (35, 4), (4095, 32), (3, 3)])
def test_row_blocks_cover_every_row_once_in_order(n, count):
    blocks = example.row_blocks(n, count)
    assert blocks[0][0] == 0 and blocks[-1][1] == n
    assert all(stop == start for (_, stop), (start, _) in zip(blocks, blocks[1:]))
    sizes = [stop - start for start, stop in blocks]
    assert min(sizes) >= 1 and max(sizes) - min(sizes) <= 1
    assert len(blocks) == min(count, n)
