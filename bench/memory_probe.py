"""Runs one zolva call in a fresh process and prints its time and memory as JSON.

    python bench/memory_probe.py table get_d_coefficients sylvester 16
    python bench/memory_probe.py operation dot
    python bench/memory_probe.py generator gen_sylvester 48
    python bench/memory_probe.py tensors structure_constants gellmann 64 sparse
    python bench/memory_probe.py pauli_closure_xxz 12
    python bench/memory_probe.py lie_closure xxz 8

The peak resident set size (ru_maxrss) is read just before and just after the call; the
rise is what the call added on top of its inputs, the peak is the process's high mark.

Linux carries ru_maxrss across exec: a process started by the benchmark (hundreds of MiB
by then) would begin with the benchmark's peak, which would hide a smaller one. So this
script, started without NumPy or zolva, starts itself once more and measures in that
grandchild, whose inherited mark is only this small process's own.
"""

import gc
import resource
import subprocess
import sys
import time

MEASURE = "--measure"


def max_rss_mib():
    # ru_maxrss is in KiB on Linux.
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def prepare(argv):
    """The call to measure, with its inputs built."""
    import cases
    import zolva

    kind = argv[0]
    if kind == "table":
        function, basis_kind, d = argv[1], argv[2], int(argv[3])
        generators = cases.basis(basis_kind, d)
        return lambda: getattr(zolva, function)(generators)
    if kind == "operation":
        return cases.operation_call(argv[1], cases.operation_inputs())
    if kind == "generator":
        function, d = argv[1], int(argv[2])
        zolva.gen_gellmann(2)  # loads NumPy's C API before the measurement
        return lambda: getattr(zolva, function)(d)
    if kind == "tensors":
        from zolva import tensors

        function, basis_kind, size, form = argv[1], argv[2], int(argv[3]), argv[4]
        stack = cases.stacked_basis(basis_kind, size)
        return lambda: getattr(tensors, function)(stack, sparse=form == "sparse")
    if kind == "pauli_closure_xxz":
        from zolva import pauli

        n = int(argv[1])
        words = [("I" * i + p + p).ljust(n, "I") for i in range(n - 1) for p in "XYZ"]
        pauli.codes(words)  # loads NumPy's C API before the measurement
        return lambda: pauli.lie_closure(words)
    if kind == "lie_closure":
        from zolva import tensors

        import section_lie_closure

        generators = section_lie_closure.chain(argv[1], int(argv[2]))
        tensors.lie_closure(generators[:1])  # loads NumPy's C API before the measurement
        return lambda: tensors.lie_closure(generators)
    raise SystemExit(f"unknown case kind {kind!r}")


def measure(argv):
    import json

    call = prepare(argv)
    gc.collect()
    before = max_rss_mib()
    start = time.perf_counter()
    result = call()
    seconds = time.perf_counter() - start
    peak = max_rss_mib()
    print(json.dumps({"seconds": seconds, "rss_before_mib": before, "peak_mib": peak,
                      "rise_mib": peak - before, "result_len": len(result)}))


def main(argv):
    if argv and argv[0] == MEASURE:
        measure(argv[1:])
        return 0
    return subprocess.run([sys.executable, __file__, MEASURE, *argv]).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
