"""Sparse structure constants of a large algebra in row blocks, on a Dask cluster.

Each task computes the rows [start, stop) of one block with
``zolva.tensors.structure_constants(basis, sparse=True, rows=(start, stop))``. Sparse
entries come in lexicographic order with global indices, so the blocks, concatenated in
order, are the whole result bit for bit. The basis is sent to every worker once.

    python examples/dask_row_blocks.py                     # su(6) on a local 2-worker cluster
    python examples/dask_row_blocks.py --d 64 --blocks 32  # su(64): 4095 generators
    python examples/dask_row_blocks.py --d 64 --scheduler tcp://host:8786

With --scheduler the same code runs on an existing cluster, whose workers need the same
zolva installed.
"""

# mypy: allow-untyped-calls
# (Dask's Client and LocalCluster are not annotated.)

from __future__ import annotations

import argparse
import contextlib
import time
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt
from distributed import Client, LocalCluster

from zolva import tensors

Index = npt.NDArray[np.intp]
Value = npt.NDArray[np.complex128]


def row_blocks(n: int, count: int) -> list[tuple[int, int]]:
    """At most `count` consecutive blocks covering rows 0 … n − 1, sizes within one."""
    count = max(1, min(count, n))
    return [(n * b // count, n * (b + 1) // count) for b in range(count)]


def structure_constants_in_blocks(client: Client, basis: npt.NDArray[np.complex128],
                                  blocks: Sequence[tuple[int, int]]) -> tuple[Index, Value]:
    """The sparse structure constants of `basis`, one task per block of rows, in order."""
    # A fresh key (hash=False): a key derived from the data could name the copy of an
    # earlier call that the scheduler is just then releasing.
    [shared] = client.scatter([basis], broadcast=True, hash=False)
    tasks = [client.submit(tensors.structure_constants, shared, sparse=True, rows=block)
             for block in blocks]
    parts: list[tuple[Index, Value]] = client.gather(tasks)
    index = np.concatenate([part[0] for part in parts])
    value = np.concatenate([part[1] for part in parts])
    return index, value


def same_bits(a: tuple[Index, Value], b: tuple[Index, Value]) -> bool:
    return all(x.dtype == y.dtype and x.shape == y.shape and x.tobytes() == y.tobytes()
               for x, y in zip(a, b))


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--d", type=int, default=6, help="Gell-Mann basis of su(d) (default 6)")
    parser.add_argument("--blocks", type=int, default=4, help="row blocks (default 4)")
    parser.add_argument("--workers", type=int, default=2,
                        help="workers of the local cluster (default 2)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="connect to this Dask scheduler instead of a local cluster")
    parser.add_argument("--no-check", action="store_true",
                        help="skip the comparison with one call over all rows")
    args = parser.parse_args(argv)

    basis = tensors.gellmann(args.d)
    blocks = row_blocks(len(basis), args.blocks)
    with contextlib.ExitStack() as stack:
        if args.scheduler:
            client = stack.enter_context(Client(args.scheduler))
        else:
            # One thread per worker process: the blocks run side by side, one per core.
            cluster = stack.enter_context(LocalCluster(
                n_workers=args.workers, threads_per_worker=1, dashboard_address=None))
            client = stack.enter_context(Client(cluster))
        start = time.perf_counter()
        index, value = structure_constants_in_blocks(client, basis, blocks)
        seconds = time.perf_counter() - start
        workers = len(client.scheduler_info()["workers"])
    print(f"su({args.d}): {len(basis)} generators, {len(blocks)} row blocks on {workers} "
          f"workers: {len(value)} non-zero constants in {seconds:.2f} s")
    if args.no_check:
        return 0
    whole = tensors.structure_constants(basis, sparse=True)
    identical = same_bits((index, value), whole)
    print(f"  [{'ok' if identical else 'FAILED'}] the assembled blocks equal one call over "
          "all rows, bit for bit")
    return 0 if identical else 1


if __name__ == "__main__":
    raise SystemExit(main())
