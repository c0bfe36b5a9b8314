"""The zolva benchmark: zolva against NumPy baselines, its peers and its output floors.

    .venv-bench/bin/python bench/run.py [--slow] [--no-cpp] [--blas-threads N]
                                        [--only SECTION ...] [--json PATH]

Prints, per function and size, the median seconds of each implementation, the ratios
side by side, zolva's peak memory (one call in a fresh process) and whether the results
agree; writes the same to bench/results.json. See bench/README.md.
"""

import argparse
import json
import os
import platform
import shutil
import subprocess
import sys
import time

import numpy as np

import cases
import check
import measure
import numpy_baselines as nb
import peers
import zolva
from report import (Report, check_text, memory_text, print_row, ratio, ratio_text,
                    seconds)
from section_expand import run_expand
from section_lie_closure import run_lie_closure
from section_fixed_floors import run_fixed_floors
from section_pauli import run_pauli
from section_pennylane import run_pennylane
from section_spin import run_spin
from section_tensors_scale import run_dense, run_sparse, run_threads

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TABLE_D = (4, 8, 12, 16)
PLAIN_TABLE_D = (4, 8)
SLOW_PLAIN_TABLE_D = (12,)
ZOLVA_ONLY_TABLE_D = (24, 32)
GENERATOR_D = (8, 16, 32, 48, 64)
# What zolva alone must reach on the sizes no baseline runs.
TARGET_SECONDS = 60.0
TARGET_PEAK_MIB = 4096.0
BLAS_THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS")
FILL_FLOOR_D = 48

PLAIN_TABLES = {"get_structure_constants": nb.plain_structure_constants,
                "get_d_coefficients": nb.plain_d_coefficients}
VECTORIZED_TABLES = {"get_structure_constants": nb.vectorized_structure_constants,
                     "get_d_coefficients": nb.vectorized_d_coefficients}
NUMPY_GENERATORS = {"gen_sylvester": nb.numpy_gen_sylvester,
                    "gen_gellmann": nb.numpy_gen_gellmann}

# The plain dot visits n^3 index triples in Python: one sample is enough.
ONE_SAMPLE = (1, 0.0)


TABLE_WIDTHS = (23, 9, 2, 7, 8, 8, 8, 10, 7, 16, 8)


def run_tables(report, slow):
    print("\n== Structure analysis: tables of a basis (median per call; ratio = baseline / zolva)")
    print_row(TABLE_WIDTHS, ("function", "basis", "d", "entries", "zolva", "per-pair", "ratio",
                             "vectorized", "ratio", "peak MiB (+rise)", "check"), left=2)
    plain_d = PLAIN_TABLE_D + (SLOW_PLAIN_TABLE_D if slow else ())
    for d in TABLE_D + ZOLVA_ONLY_TABLE_D:
        for kind in cases.BASES:
            generators = cases.basis(kind, d)
            for function in cases.TABLE_FUNCTIONS:
                row = {"function": function, "basis": kind, "d": d,
                       "generators": len(generators), "checks": {}}
                row["zolva"], table = measure.median_seconds(
                    lambda: getattr(zolva, function)(generators), measure.ZOLVA)
                row["entries"] = len(table)
                row["plain"] = row["vectorized"] = other = None
                label = f"{function}, {kind} d={d}"
                if d in plain_d:
                    row["plain"], other = measure.median_seconds(
                        lambda: PLAIN_TABLES[function](generators), measure.PLAIN)
                    row["checks"]["plain"] = report.check(
                        label + ", per-pair NumPy", check.compare_tables(table, other))
                if d in TABLE_D:
                    row["vectorized"], other = measure.median_seconds(
                        lambda: VECTORIZED_TABLES[function](generators), measure.VECTORIZED)
                    row["checks"]["vectorized"] = report.check(
                        label + ", vectorized NumPy", check.compare_tables(table, other))
                del table, other
                row["ratio_plain"] = ratio(row["plain"], row["zolva"])
                row["ratio_vectorized"] = ratio(row["vectorized"], row["zolva"])
                row["memory"] = measure.memory_probe("table", function, kind, d)
                report.data["tables"].append(row)
                print_row(TABLE_WIDTHS, (
                    function, kind, d, row["entries"], seconds(row["zolva"]["median_s"]),
                    seconds(row["plain"] and row["plain"]["median_s"]),
                    ratio_text(row["ratio_plain"]),
                    seconds(row["vectorized"] and row["vectorized"]["median_s"]),
                    ratio_text(row["ratio_vectorized"]), memory_text(row["memory"]),
                    check_text(list(row["checks"].values()))), left=2)
    check_targets(report)


def check_targets(report):
    """zolva alone: each table under a minute and under 4 GB of peak memory."""
    missed = []
    for row in report.data["tables"]:
        if row["d"] not in ZOLVA_ONLY_TABLE_D:
            continue
        worst = max(row["zolva"]["samples_s"] + [row["memory"].get("seconds", 0.0)])
        peak = row["memory"].get("peak_mib", float("inf"))
        row["target_met"] = worst < TARGET_SECONDS and peak < TARGET_PEAK_MIB
        if not row["target_met"]:
            missed.append(f"{row['function']} {row['basis']} d={row['d']}: "
                          f"{worst:.1f} s, {peak:.0f} MiB")
    report.target(f"d = {', '.join(map(str, ZOLVA_ONLY_TABLE_D))}: every call under "
                  f"{TARGET_SECONDS:.0f} s with a peak under {TARGET_PEAK_MIB:.0f} MiB", missed)


OPERATION_WIDTHS = (13, 8, 8, 8, 10, 7, 16, 8)


def run_operations(report):
    inputs = cases.operation_inputs()
    n = len(inputs["basis"])
    print(f"\n== Algebra operations: su({cases.OPERATION_D}) Gell-Mann tables, dense random "
          f"columns ({n}, 1)")
    l_a, l_b = inputs["l_a"], inputs["l_b"]
    setups = {
        "su_commutator": lambda: (nb.pair_arrays(inputs["f_table"], n),
                                  np.stack(inputs["basis"])),
        "cross": lambda: nb.pair_tensor(inputs["f_table"], n),
        "dot": lambda: nb.triple_tensor(inputs["d_table"], n),
    }
    plain = {
        "su_commutator": lambda: nb.plain_su_commutator(l_a, l_b, inputs["f_table"],
                                                        inputs["basis"]),
        "cross": lambda: nb.plain_cross(l_a, l_b, inputs["f_table"]),
        "dot": lambda: nb.plain_dot(l_a, l_b, inputs["d_table"]),
    }
    print_row(OPERATION_WIDTHS, ("function", "zolva", "plain", "ratio", "vectorized", "ratio",
                                 "peak MiB (+rise)", "check"))
    setup_notes = []
    for name in ("su_commutator", "cross", "dot"):
        row = {"function": name, "d": cases.OPERATION_D, "generators": n, "checks": {}}
        row["zolva"], result = measure.median_seconds(cases.operation_call(name, inputs),
                                                      measure.ZOLVA)
        row["plain"], other = measure.median_seconds(
            plain[name], ONE_SAMPLE if name == "dot" else measure.PLAIN)
        row["checks"]["plain"] = report.check(f"{name}, plain NumPy",
                                              check.compare_arrays(result, other))
        row["vectorized_setup"], prepared = measure.median_seconds(setups[name],
                                                                   measure.VECTORIZED)
        if name == "su_commutator":
            arrays, stack = prepared
            vectorized = lambda: nb.vectorized_su_commutator(l_a, l_b, arrays, stack)
        elif name == "cross":
            vectorized = lambda: nb.vectorized_cross(l_a, l_b, prepared)
        else:
            vectorized = lambda: nb.vectorized_dot(l_a, l_b, prepared)
        row["vectorized"], other = measure.median_seconds(vectorized, measure.VECTORIZED)
        row["checks"]["vectorized"] = report.check(f"{name}, vectorized NumPy",
                                                   check.compare_arrays(result, other))
        del prepared
        row["ratio_plain"] = ratio(row["plain"], row["zolva"])
        row["ratio_vectorized"] = ratio(row["vectorized"], row["zolva"])
        row["memory"] = measure.memory_probe("operation", name)
        report.data["operations"].append(row)
        print_row(OPERATION_WIDTHS, (
            name, seconds(row["zolva"]["median_s"]), seconds(row["plain"]["median_s"]),
            ratio_text(row["ratio_plain"]), seconds(row["vectorized"]["median_s"]),
            ratio_text(row["ratio_vectorized"]), memory_text(row["memory"]),
            check_text(list(row["checks"].values()))))
        setup_notes.append(f"{name} {seconds(row['vectorized_setup']['median_s'])}")
    print("   vectorized set-up from the table, once per table (not in the times above): "
          + ", ".join(setup_notes))
    print("   plain results equal to zolva's bit for bit: "
          + ", ".join(f"{r['function']} {r['checks']['plain'].get('bit_identical')}"
                      for r in report.data["operations"]))


GENERATOR_WIDTHS = (13, 2, 8, 8, 7, 16, 8)


def run_generators(report):
    print("\n== Generators (median per call; ratio = NumPy construction / zolva)")
    print_row(GENERATOR_WIDTHS, ("function", "d", "zolva", "numpy", "ratio",
                                 "peak MiB (+rise)", "check"))
    for d in GENERATOR_D:
        for name in ("gen_sylvester", "gen_gellmann"):
            row = {"function": name, "d": d, "checks": {}}
            row["zolva"], result = measure.median_seconds(lambda: getattr(zolva, name)(d),
                                                          measure.ZOLVA)
            row["numpy"], other = measure.median_seconds(lambda: NUMPY_GENERATORS[name](d),
                                                         measure.VECTORIZED)
            row["checks"]["numpy"] = report.check(f"{name}({d}), NumPy construction",
                                                  check.compare_lists(result, other))
            del result, other
            row["ratio_numpy"] = ratio(row["numpy"], row["zolva"])
            row["memory"] = measure.memory_probe("generator", name, d)
            report.data["generators"].append(row)
            print_row(GENERATOR_WIDTHS, (
                name, d, seconds(row["zolva"]["median_s"]), seconds(row["numpy"]["median_s"]),
                ratio_text(row["ratio_numpy"]), memory_text(row["memory"]),
                check_text(list(row["checks"].values()))))
    d = FILL_FLOOR_D
    fill, _ = measure.median_seconds(lambda: nb.allocate_and_fill(d), measure.VECTORIZED)
    zolva_row = next(r for r in report.data["generators"]
                     if r["function"] == "gen_sylvester" and r["d"] == d)
    floor = {"d": d, "arrays": d * d - 1, "fill": fill,
             "zolva_over_fill": zolva_row["zolva"]["median_s"] / fill["median_s"]}
    report.data["allocation_floor"] = floor
    print(f"   floor: NumPy allocates and fills {d * d - 1} new {d}x{d} complex arrays in "
          f"{seconds(fill['median_s'])}; gen_sylvester({d}) takes "
          f"{floor['zolva_over_fill']:.2f} times that")


def run_cpp(report):
    print("\n== C++: zolva::dot against the grid loop it replaced (su(16) Gell-Mann d-table)")
    env = dict(os.environ)
    # CMake and Ninja come with the development venv (.venv), which scripts/setup.sh makes;
    # the benchmark may run in another (.venv-bench).
    tools = os.pathsep.join([os.path.dirname(sys.executable), os.path.join(ROOT, ".venv", "bin")])
    env["PATH"] = tools + os.pathsep + env.get("PATH", "")
    cmake = shutil.which("cmake", path=tools) or "cmake"
    build = os.path.join(ROOT, "build", "bench")
    steps = [[cmake, "-S", ROOT, "-B", build, "-G", "Ninja", "-DZOLVA_PYTHON=OFF",
              "-DZOLVA_BENCHMARKS=ON"],
             [cmake, "--build", build]]
    start = time.perf_counter()
    for step in steps:
        done = subprocess.run(step, cwd=ROOT, env=env, capture_output=True, text=True)
        if done.returncode != 0:
            message = f"C++ benchmark build failed: {' '.join(step)}\n{done.stdout}{done.stderr}"
            report.data["cpp_dot"] = {"error": message[-4000:]}
            report.data["mismatches"].append({"case": "C++ build", "ok": False,
                                              "problems": [message[-4000:]]})
            print("!!!!!! " + message, file=sys.stderr, flush=True)
            return
    build_seconds = time.perf_counter() - start
    executable = os.path.join(build, "bench", "cpp", "zolva_dot_benchmark")
    done = subprocess.run([executable], capture_output=True, text=True)
    lines = done.stdout.strip().splitlines()
    result = json.loads(lines[-1]) if lines else {"error": done.stderr}
    result["build_seconds"] = build_seconds
    report.data["cpp_dot"] = result
    if done.returncode != 0 or not result.get("bit_identical"):
        report.check("C++ dot vs grid_dot", {"ok": False, "problems": [
            "results are not bit-identical: " + done.stderr.strip()]})
    print(json.dumps(result))
    print(f"   zolva::dot {seconds(result.get('zolva_seconds'))}, grid_dot "
          f"{seconds(result.get('grid_seconds'))}, ratio x{result.get('ratio', 0):,.1f}, "
          f"bit-identical: {result.get('bit_identical')}")
    run_cpp_sections(report, build)


def run_cpp_sections(report, build):
    print("\n== C++: one parallel section of rows that do next to nothing (median per section: "
          "handing the rows to kept threads and waiting for them)")
    executable = os.path.join(build, "bench", "cpp", "zolva_section_benchmark")
    done = subprocess.run([executable], capture_output=True, text=True)
    lines = done.stdout.strip().splitlines()
    if done.returncode != 0 or not lines:
        report.data["cpp_sections"] = {"error": done.stderr[-4000:]}
        report.check("C++ section benchmark", {"ok": False, "problems": [done.stderr[-4000:]]})
        return
    result = json.loads(lines[-1])
    report.data["cpp_sections"] = result
    print_row((8, 6, 10), ("threads", "rows", "section"))
    for entry in result["sections"]:
        print_row((8, 6, 10), (entry["threads"], entry["rows"], seconds(entry["us"] * 1e-6)))


# ---------------------------------------------------------------------------------------


SECTIONS = {
    "tables": lambda report, args: run_tables(report, args.slow),
    "operations": lambda report, args: run_operations(report),
    "generators": lambda report, args: run_generators(report),
    "cpp": lambda report, args: run_cpp(report),
    "spin": lambda report, args: run_spin(report),
    "pennylane": lambda report, args: run_pennylane(report),
    "fixed-floors": lambda report, args: run_fixed_floors(report),
    "tensors-sparse": lambda report, args: run_sparse(report),
    "tensors-dense": lambda report, args: run_dense(report),
    "threads": lambda report, args: run_threads(report),
    "expand": lambda report, args: run_expand(report),
    "lie-closure": lambda report, args: run_lie_closure(report),
    "pauli": lambda report, args: run_pauli(report),
}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--json", default=os.path.join(ROOT, "bench", "results.json"),
                        help="where to write the results (default: bench/results.json)")
    parser.add_argument("--slow", action="store_true",
                        help="also run the per-pair NumPy tables at d = 12 (minutes)")
    parser.add_argument("--no-cpp", action="store_true",
                        help="skip building and running the C++ benchmark")
    parser.add_argument("--blas-threads", type=int, default=1, metavar="N",
                        help="run OpenBLAS (NumPy's and zolva's) on N threads (default 1, "
                             "steady on a loaded machine); 0 leaves the libraries' choice")
    parser.add_argument("--only", nargs="+", choices=list(SECTIONS), metavar="SECTION",
                        help="run only these sections, of: " + ", ".join(SECTIONS))
    args = parser.parse_args(argv)
    if args.blas_threads > 0 and any(
            os.environ.get(v) != str(args.blas_threads) for v in BLAS_THREAD_VARIABLES):
        # OpenBLAS reads its thread count when it is loaded: start again with it set.
        for variable in BLAS_THREAD_VARIABLES:
            os.environ[variable] = str(args.blas_threads)
        os.execv(sys.executable, [sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

    start = time.perf_counter()
    report = Report()
    report.data["machine"] = {
        "python": platform.python_version(), "numpy": np.__version__,
        "platform": platform.platform(), "cpus": os.cpu_count(),
        "load_average_at_start": os.getloadavg(), "peers": peers.versions()}
    threads = {v: os.environ.get(v) for v in BLAS_THREAD_VARIABLES}
    sections = [name for name in (args.only or SECTIONS)
                if not (name == "cpp" and args.no_cpp)]
    report.data["settings"] = {"slow": args.slow, "sections": sections,
                               "seed": cases.SEED, "blas_threads": threads}
    print(f"zolva benchmark: Python {platform.python_version()}, NumPy {np.__version__}, "
          f"{os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.2f}, BLAS threads "
          f"{threads['OPENBLAS_NUM_THREADS'] or 'default'}")
    zolva.gen_gellmann(2)  # loads NumPy's C API before anything is timed

    for name in sections:
        SECTIONS[name](report, args)

    total = time.perf_counter() - start
    report.data["total_seconds"] = total
    report.data["machine"]["load_average_at_end"] = os.getloadavg()
    os.makedirs(os.path.dirname(os.path.abspath(args.json)), exist_ok=True)
    with open(args.json, "w") as out:
        json.dump(report.data, out, indent=1)
    print(f"\nTotal {total:.0f} s; results written to {args.json}")
    mismatches = report.data["mismatches"]
    if mismatches:
        print(f"\n!!!!!! {len(mismatches)} MISMATCH(ES): the numbers above compare different "
              "results !!!!!!", file=sys.stderr)
        for m in mismatches:
            print(f"   {m['case']}: {'; '.join(m['problems'])}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
