"""Times one zolva.tensors call in a fresh process on its first CPU and on its first two
(CPU affinity, which sets the call's thread count), the samples of the two interleaved so
that a change in the machine's load falls on both alike, and prints the medians and a
digest of each result as JSON.

    python bench/thread_probe.py structure_constants gellmann 32 sparse
"""

import hashlib
import json
import os
import sys

import measure

# Each call of the su(32) cases takes 0.03 to 0.5 s.
POLICY = (9, 6.0)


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
    function, kind, size, form = argv[0], argv[1], int(argv[2]), argv[3]
    available = sorted(os.sched_getaffinity(0))
    if len(available) < 2:
        raise SystemExit(f"only {len(available)} CPU available, 2 needed")
    import cases
    from zolva import tensors

    stack = cases.stacked_basis(kind, size)

    def on(cpus):
        def call():
            os.sched_setaffinity(0, available[:cpus])
            return getattr(tensors, function)(stack, sparse=form == "sparse")
        return call

    timings = measure.interleaved_medians({"one": on(1), "two": on(2)}, POLICY)
    os.sched_setaffinity(0, available)
    print(json.dumps({name: {**timing, "cpus": 1 if name == "one" else 2,
                             "digest": digest(result)}
                      for name, (timing, result) in timings.items()}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
