"""Times one zolva.tensors call in a fresh process limited to the first CPUS processors of
this one (CPU affinity, set before zolva is loaded), and prints the median and a digest
of the result as JSON.

    python bench/thread_probe.py 1 structure_constants gellmann 32 sparse
"""

import hashlib
import json
import os
import sys

import measure

# A few samples: each call of the su(32) cases takes around a second.
POLICY = (5, 6.0)


def digest(result):
    """SHA-256 over the dtype, shape and bytes of every array of a (nested) result."""
    hasher = hashlib.sha256()
    stack = [result]
    while stack:
        item = stack.pop(0)
        if isinstance(item, tuple):
            stack[:0] = list(item)
            continue
        hasher.update(f"{item.dtype.str}{item.shape}".encode())
        hasher.update(item.tobytes())
    return hasher.hexdigest()


def main(argv):
    cpus, function, kind, size, form = int(argv[0]), argv[1], argv[2], int(argv[3]), argv[4]
    available = sorted(os.sched_getaffinity(0))
    if len(available) < cpus:
        raise SystemExit(f"only {len(available)} CPUs available, {cpus} asked")
    os.sched_setaffinity(0, available[:cpus])
    import cases
    from zolva import tensors

    stack = cases.stacked_basis(kind, size)
    timing, result = measure.median_seconds(
        lambda: getattr(tensors, function)(stack, sparse=form == "sparse"), POLICY)
    print(json.dumps({**timing, "cpus": cpus, "digest": digest(result)}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
