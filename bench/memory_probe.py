"""Runs one zolva call in this (fresh) process and prints its time and memory as JSON.

    python bench/memory_probe.py table get_d_coefficients sylvester 16
    python bench/memory_probe.py operation dot
    python bench/memory_probe.py generator gen_sylvester 48

The peak resident set size (ru_maxrss) is read just before and just after the call; the
rise is what the call added on top of the inputs, the peak is the process's high mark.
"""

import gc
import json
import resource
import sys
import time

import cases
import zolva


def max_rss_mib():
    # ru_maxrss is in KiB on Linux.
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def prepare(argv):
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
    raise SystemExit(f"unknown case kind {kind!r}")


def main(argv):
    call = prepare(argv)
    gc.collect()
    before = max_rss_mib()
    start = time.perf_counter()
    result = call()
    seconds = time.perf_counter() - start
    peak = max_rss_mib()
    print(json.dumps({"seconds": seconds, "rss_before_mib": before, "peak_mib": peak,
                      "rise_mib": peak - before, "result_size": len(result)}))


if __name__ == "__main__":
    main(sys.argv[1:])
