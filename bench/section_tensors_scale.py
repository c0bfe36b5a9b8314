"""zolva.tensors at scale: sparse structure constants of algebras with 4095 generators,
both dense tensors of a random dense basis, and one core against two."""

import json
import os
import subprocess
import sys

import cases
import check
import measure
import numpy_baselines as nb
from report import check_text, memory_text, print_row, ratio, ratio_text, seconds
from zolva import tensors

HERE = os.path.dirname(os.path.abspath(__file__))

# Sparse structure constants, n = 4095: each under SPARSE_SECONDS and SPARSE_PEAK_MIB.
SPARSE_CASES = (("sylvester", 64), ("gellmann", 64), ("pauli", 6))
SPARSE_SECONDS = 5.0
SPARSE_PEAK_MIB = 2048.0
# Both dense tensors of a random dense basis of su(16): under DENSE_SECONDS together.
DENSE_D = 16
DENSE_SECONDS = 1.0
# One CPU against two on the su(32) cases: at least THREAD_SPEEDUP faster on two.
THREAD_CASES = (("sylvester", 32), ("gellmann", 32), ("pauli", 5))
THREAD_SPEEDUP = 1.7

SPARSE_WIDTHS = (19, 9, 9, 9, 8, 16, 8)
DENSE_WIDTHS = (24, 6, 6, 8, 10, 7, 16, 8)
THREAD_WIDTHS = (24, 9, 9, 8, 8, 8, 9)


def run_sparse(report):
    print(f"\n== zolva.tensors, sparse, n = 4095 (median per call; target under "
          f"{SPARSE_SECONDS:.0f} s and {SPARSE_PEAK_MIB:.0f} MiB; check: "
          f"{check.SAMPLED_PAIRS} sampled pairs against projections)")
    print_row(SPARSE_WIDTHS, ("function", "basis", "size", "nnz", "zolva", "peak MiB (+rise)",
                              "check"), left=3)
    rows = report.data.setdefault("tensors_sparse", [])
    for kind, size in SPARSE_CASES:
        stack = cases.stacked_basis(kind, size)
        row = {"function": "structure_constants", "basis": kind, "size": size,
               "generators": len(stack), "checks": {}}
        row["zolva"], result = measure.median_seconds(
            lambda: tensors.structure_constants(stack, sparse=True), measure.ZOLVA)
        row["nnz"] = len(result[1])
        pairs = check.sampled_pairs(len(stack), result[0][:, :2])
        row["checks"]["projections"] = report.check(
            f"structure_constants sparse, {kind} {cases.size_label(kind, size)}",
            check.compare_sparse_sample(result, stack, pairs))
        del result
        row["memory"] = measure.memory_probe("tensors", "structure_constants", kind, size,
                                             "sparse")
        worst = max(row["zolva"]["samples_s"] + [row["memory"].get("seconds", 0.0)])
        row["target_met"] = (worst < SPARSE_SECONDS and
                             row["memory"].get("peak_mib", float("inf")) < SPARSE_PEAK_MIB)
        rows.append(row)
        print_row(SPARSE_WIDTHS, ("structure_constants", kind, cases.size_label(kind, size),
                                  row["nnz"], seconds(row["zolva"]["median_s"]),
                                  memory_text(row["memory"]),
                                  check_text(list(row["checks"].values()))), left=3)
    report.target(f"n = 4095 sparse: every call under {SPARSE_SECONDS:.0f} s and "
                  f"{SPARSE_PEAK_MIB:.0f} MiB", case_names(r for r in rows if not r["target_met"]))


DENSE_BASELINES = {"structure_constants": nb.vectorized_structure_tensor,
                   "anticommutator_constants": nb.vectorized_anticommutator_tensors}


def run_dense(report):
    print(f"\n== zolva.tensors, dense, random dense basis of su({DENSE_D}) (median per call; "
          f"target both under {DENSE_SECONDS:.0f} s together; ratio = vectorized NumPy / zolva)")
    print_row(DENSE_WIDTHS, ("function", "basis", "size", "zolva", "vectorized", "ratio",
                             "peak MiB (+rise)", "check"), left=3)
    stack = cases.stacked_basis("random", DENSE_D)
    rows = report.data.setdefault("tensors_dense", [])
    for function in cases.TENSOR_FUNCTIONS:
        row = {"function": function, "basis": "random", "size": DENSE_D,
               "generators": len(stack), "checks": {}}
        row["zolva"], result = measure.median_seconds(
            lambda: getattr(tensors, function)(stack), measure.ZOLVA)
        row["vectorized"], other = measure.median_seconds(
            lambda: DENSE_BASELINES[function](stack), measure.VECTORIZED)
        compare = [check.compare_arrays(x, y) for x, y in
                   (zip(result, other) if isinstance(result, tuple) else [(result, other)])]
        row["checks"]["vectorized"] = report.check(
            f"{function}, random su({DENSE_D}), vectorized NumPy",
            {"ok": all(c["ok"] for c in compare),
             "problems": sum((c.get("problems", []) for c in compare), []),
             "max_abs_diff": max(c.get("max_abs_diff", 0.0) for c in compare)})
        del result, other
        row["ratio_vectorized"] = ratio(row["vectorized"], row["zolva"])
        row["memory"] = measure.memory_probe("tensors", function, "random", DENSE_D, "dense")
        rows.append(row)
        print_row(DENSE_WIDTHS, (function, "random", cases.size_label("random", DENSE_D),
                                 seconds(row["zolva"]["median_s"]),
                                 seconds(row["vectorized"]["median_s"]),
                                 ratio_text(row["ratio_vectorized"]), memory_text(row["memory"]),
                                 check_text(list(row["checks"].values()))), left=3)
    together = sum(r["zolva"]["median_s"] for r in rows)
    report.data["tensors_dense_total_s"] = together
    print(f"   both together: {seconds(together)}")
    report.target(f"random su({DENSE_D}): both dense tensors under {DENSE_SECONDS:.0f} s "
                  "together", [f"{together:.2f} s"] if together >= DENSE_SECONDS else [])


def thread_probe(function, kind, size):
    """{"one": ..., "two": ...}: the call on 1 and on 2 CPUs, interleaved in a fresh process."""
    completed = subprocess.run(
        [sys.executable, os.path.join(HERE, "thread_probe.py"), function, kind, str(size),
         "sparse"], capture_output=True, text=True, check=False)
    if completed.returncode != 0:
        return {"error": completed.stderr.strip()[-2000:]}
    return json.loads(completed.stdout.strip().splitlines()[-1])


def run_threads(report):
    print(f"\n== zolva.tensors, sparse, on 1 and on 2 CPUs (CPU affinity, samples interleaved in "
          f"a fresh process; median per call; target x{THREAD_SPEEDUP} on 2)")
    if len(os.sched_getaffinity(0)) < 2:
        print("   fewer than 2 CPUs available: section skipped")
        return
    print_row(THREAD_WIDTHS, ("function", "basis", "size", "1 CPU", "2 CPUs", "speedup",
                       "same bits"), left=3)
    rows = report.data.setdefault("threads", [])
    for kind, size in THREAD_CASES:
        for function in cases.TENSOR_FUNCTIONS:
            probe = thread_probe(function, kind, size)
            if "error" in probe:
                report.check(f"{function} {kind} thread probe", {"ok": False,
                                                                "problems": [probe["error"]]})
                continue
            row = {"function": function, "basis": kind, "size": size,
                   "one": probe["one"], "two": probe["two"]}
            row["speedup"] = ratio(row["one"], row["two"])
            row["identical"] = row["one"]["digest"] == row["two"]["digest"]
            if not row["identical"]:
                report.check(f"{function}, {kind} {cases.size_label(kind, size)}, 1 vs 2 CPUs",
                             {"ok": False, "problems": ["results differ in their bits"]})
            rows.append(row)
            print_row(THREAD_WIDTHS, (function, kind, cases.size_label(kind, size),
                               seconds(row["one"]["median_s"]), seconds(row["two"]["median_s"]),
                               ratio_text(row["speedup"]), row["identical"]), left=3)
    report.target(f"su(32) sparse: at least x{THREAD_SPEEDUP} faster on 2 CPUs than on 1",
                  case_names(r for r in rows if r["speedup"] < THREAD_SPEEDUP))


def case_names(rows):
    return [f"{r['function']} {r['basis']} {cases.size_label(r['basis'], r['size'])}"
            for r in rows]
