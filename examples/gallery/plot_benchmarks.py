"""
The benchmark against PennyLane, QuTiP and NumPy
================================================

``scripts/bench.sh`` times zolva against its peers on the same inputs, after checking
that each pair of implementations gives the same result, and stores everything in
``bench/results.json``. This example draws that file; it times nothing itself, so the
figures show the machine and the load of the run that wrote the file (printed first).
"""

import json
import pathlib
from typing import Any

import matplotlib.pyplot as plt


def results_file() -> pathlib.Path:
    """bench/results.json of the source tree this script lives in."""
    try:
        start = pathlib.Path(__file__).resolve().parent
    except NameError:  # run by a tool that sets no __file__
        start = pathlib.Path.cwd()
    for folder in [start, *start.parents]:
        candidate = folder / "bench" / "results.json"
        if candidate.is_file():
            return candidate
    raise FileNotFoundError(f"no bench/results.json above {start}")


results: dict[str, Any] = json.loads(results_file().read_text())
machine = results["machine"]
print(f"Python {machine['python']}, NumPy {machine['numpy']}, {machine['cpus']} CPUs, "
      f"PennyLane {machine['peers']['pennylane']}, QuTiP {machine['peers']['qutip']}; "
      f"load average {machine['load_average_at_start'][0]:.2f} at the start")


def median(case: dict[str, Any], name: str) -> float:
    """The median time of one call, in seconds."""
    return float(case[name]["median_s"])


# %%
# Every comparison checked its results before timing them; the run records any mismatch.

assert results["mismatches"] == []
for section in ("pennylane", "spin", "expand", "tensors_dense"):
    assert results[section], f"no {section} results"
    for case in results[section]:
        assert all(check["ok"] for check in case["checks"].values()), case

# %%
# Structure constants against PennyLane
# -------------------------------------
# ``zolva.tensors.structure_constants`` against ``qml.structure_constants`` on the
# generalized Gell-Mann bases of su(3) ... su(12) (PennyLane given the dense matrices)
# and on the Pauli words of 3 and 4 qubits (also given as ``PauliWord`` objects).

pennylane = results["pennylane"]
fig, ax = plt.subplots(figsize=(7, 4.5), layout="constrained")
for basis, marker in [("gellmann", "o"), ("pauli", "s")]:
    cases = [case for case in pennylane if case["basis"] == basis]
    n = [case["generators"] for case in cases]
    ax.plot(n, [median(case, "zolva") for case in cases], marker + "-", color="C0",
            label=f"zolva, {basis}")
    ax.plot(n, [median(case, "pennylane_dense") for case in cases], marker + "--",
            color="C1", label=f"PennyLane dense, {basis}")
    pauli = [case for case in cases if case["pennylane_pauli"] is not None]
    if pauli:
        ax.plot([case["generators"] for case in pauli],
                [median(case, "pennylane_pauli") for case in pauli], marker + ":",
                color="C2", label="PennyLane PauliWord")
ax.set_xscale("log")
ax.set_yscale("log")
ax.set_xlabel("number of generators n")
ax.set_ylabel("seconds per call")
ax.set_title("structure constants")
ax.legend()

# %%
# Spin matrices against QuTiP
# ---------------------------
# The three spin functions against QuTiP's ``jmat`` (which returns sparse Jx, Jy, Jz)
# and against ``numpy.zeros`` of the shapes ``tensors.spin`` returns, about the least
# any function returning new arrays of that size can cost.

spin = results["spin"]
fig, ax = plt.subplots(figsize=(7, 4.5), layout="constrained")
for color, function in enumerate(["tensors.spin", "gen_su2", "gen_sl2"]):
    cases = [case for case in spin if case["function"] == function]
    ax.plot([case["j"] for case in cases], [median(case, "zolva") for case in cases],
            "o-", color=f"C{color}", label=function)
    if function == "tensors.spin":
        j = [case["j"] for case in cases]
        ax.plot(j, [median(case, "jmat") for case in cases], "k--", label="QuTiP jmat")
        ax.plot(j, [median(case, "zeros") for case in cases], ":", color="0.5",
                label="numpy.zeros, same shapes")
ax.set_xscale("log")
ax.set_yscale("log")
ax.set_xlabel("spin j")
ax.set_ylabel("seconds per call")
ax.set_title("spin-j matrices")
ax.legend()

# %%
# Against NumPy
# -------------
# How many times faster zolva is than NumPy doing the same work: the expansion of 1000
# random 8 x 8 matrices in ``gellmann(8)`` and in a dense recombination of it, against
# one ``lstsq`` with all of them as right-hand sides and one ``lstsq`` per matrix; both
# dense tensors of a random basis of su(16) against a vectorized pseudo-inverse.

bars: list[tuple[str, float]] = []
for case in results["expand"]:
    bars.append((f"expand, {case['basis']}\nvs one lstsq", case["ratio_lstsq"]))
    bars.append((f"expand, {case['basis']}\nvs lstsq per matrix", case["ratio_lstsq_each"]))
for case in results["tensors_dense"]:
    bars.append((f"{case['function']}, random su({case['size']})\nvs vectorized NumPy",
                 case["ratio_vectorized"]))
fig, ax = plt.subplots(figsize=(7, 5), layout="constrained")
ax.barh([label for label, _ in bars], [ratio for _, ratio in bars], color="C0")
ax.axvline(1, color="k", lw=0.8)
ax.invert_yaxis()
ax.set_xscale("log")
ax.set_xlabel("NumPy time / zolva time")
ax.set_title("speed-up over NumPy")
plt.show()
