"""zolva.tensors.lie_closure on spin chains whose generators are sums of Pauli words: at
n = 6 against a plain NumPy breadth-first closure (commutators with the generators, two
passes of Gram-Schmidt against a preallocated array of the basis) and against PennyLane's
qml.lie_closure on both its paths; at n = 7 and 8 alone, one call in a fresh process for its
time and peak memory."""

import functools

import numpy as np

import measure
import peers
from report import memory_text, print_row, ratio, ratio_text, seconds
from zolva import tensors

# lie_closure at least this much faster than the NumPy closure, and than PennyLane's faster
# path, on each anchor.
NUMPY_FACTOR = 20.0
PENNYLANE_FACTOR = 100.0
ANCHORS = ("heisenberg", "xxz")
FAMILIES = {"ising": "Ising sums", "heisenberg": "Heisenberg bonds", "xxz": "XXZ bonds"}
LARGE_N = (7, 8)
WIDTHS = (24, 6, 10, 10, 8)
PENNYLANE_WIDTHS = (24, 6, 10, 10, 10, 8, 6)
LARGE_WIDTHS = (24, 6, 10, 10)

X = np.array([[0, 1], [1, 0]], complex)
Y = np.array([[0, -1j], [1j, 0]])
Z = np.diag([1.0, -1.0]).astype(complex)
# The XXZ anisotropy: X X + Y Y + DELTA Z Z on each bond.
DELTA = 0.5


def on(n, factors):
    return functools.reduce(np.kron, [factors.get(q, np.eye(2)) for q in range(n)])


def bond_terms(family):
    """The terms of one bond, (letters on its two sites, coefficient): X X + Y Y + Δ Z Z,
    Δ = 1 for the Heisenberg chain."""
    delta = 1.0 if family == "heisenberg" else DELTA
    return [("XX", 1.0), ("YY", 1.0), ("ZZ", delta)]


def chain(family, n):
    """The generators as an (k, 2^n, 2^n) array: the Ising chain's two sums (Z Z over the
    bonds, X over the sites), or one X X + Y Y + Δ Z Z per bond."""
    if family == "ising":
        return np.array([sum(on(n, {q: Z, q + 1: Z}) for q in range(n - 1)),
                         sum(on(n, {q: X}) for q in range(n))])
    letters = {"X": X, "Y": Y, "Z": Z}
    return np.array([sum(c * on(n, {q: letters[a], q + 1: letters[b]})
                         for (a, b), c in bond_terms(family)) for q in range(n - 1)])


def chains(n=6):
    return {f"{FAMILIES[family]} n={n}": chain(family, n) for family in FAMILIES}


def numpy_closure(generators):
    """The plain closure: real span of Hermitian matrices under i[X, Y], the vectors kept in
    a preallocated array (at most d² of them, the real dimension of u(d))."""
    d = generators.shape[-1]
    basis = np.empty((d * d, 2 * d * d))
    count = 0

    def add(matrix, formed):
        nonlocal count
        v = np.concatenate([matrix.real.ravel(), matrix.imag.ravel()])
        scale = max(np.linalg.norm(v), formed)
        q = basis[:count]
        for _ in range(2):
            v = v - q.T @ (q @ v)
        left = np.linalg.norm(v)
        if left <= 1e-9 * scale:
            return None
        basis[count] = v / left
        count += 1
        return (basis[count - 1, :d * d] + 1j * basis[count - 1, d * d:]).reshape(d, d)

    gens = [g for g in (add(g, 0.0) for g in generators) if g is not None]
    frontier = list(gens)
    while frontier:
        found = []
        for x in frontier:
            for g in gens:
                new = add(1j * (x @ g - g @ x), 1.0)
                if new is not None:
                    found.append(new)
        frontier = found
    return count


def pennylane_sentences(qml, family, n):
    """The same generators as PennyLane PauliSentences."""
    pw, ps = qml.pauli.PauliWord, qml.pauli.PauliSentence
    if family == "ising":
        return [ps({pw({q: "Z", q + 1: "Z"}): 1.0 for q in range(n - 1)}),
                ps({pw({q: "X"}): 1.0 for q in range(n)})]
    return [ps({pw({q: a, q + 1: b}): c for (a, b), c in bond_terms(family)})
            for q in range(n - 1)]


def run_numpy_rows(report):
    print("\n== zolva.tensors.lie_closure against a NumPy breadth-first closure (median per "
          "call, samples interleaved; ratio = NumPy / zolva)")
    print_row(WIDTHS, ("generators", "dim", "zolva", "NumPy", "ratio"))
    rows = report.data.setdefault("lie_closure", [])
    missed = []
    for family, label in FAMILIES.items():
        name, generators = f"{label} n=6", chain(family, 6)
        timed = measure.interleaved_medians({
            "zolva": lambda: len(tensors.lie_closure(generators)),
            "numpy": lambda: numpy_closure(generators),
        }, measure.ZOLVA)
        dim, reference = timed["zolva"][1], timed["numpy"][1]
        report.check(f"lie_closure, {name}",
                     {"ok": dim == reference,
                      "problems": [] if dim == reference else
                      [f"dimension {dim} against NumPy's {reference}"]})
        row = {"generators": name, "dim": dim,
               **{key: timing for key, (timing, _) in timed.items()}}
        row["ratio_numpy"] = ratio(row["numpy"], row["zolva"])
        rows.append(row)
        print_row(WIDTHS, (name, dim, seconds(row["zolva"]["median_s"]),
                           seconds(row["numpy"]["median_s"]), ratio_text(row["ratio_numpy"])))
        if family in ANCHORS and row["ratio_numpy"] < NUMPY_FACTOR:
            missed.append(f"{name} x{row['ratio_numpy']:.1f}")
    report.target(f"lie_closure at least x{NUMPY_FACTOR:.0f} the NumPy closure on the "
                  "Heisenberg and XXZ chains", missed)


def run_pennylane_rows(report):
    qml = peers.load("pennylane")
    print("\n== zolva.tensors.lie_closure against PennyLane's qml.lie_closure, dense "
          "(matrix=True) and Pauli (pauli=True) paths (median per call; ratio = PennyLane's "
          "faster path / zolva)")
    if qml is None:
        print("   PennyLane is not installed: rows skipped (scripts/bench.sh runs in "
              ".venv-bench, which has it)")
        return
    print_row(PENNYLANE_WIDTHS, ("generators", "dim", "zolva", "PL dense", "PL Pauli", "ratio",
                                 "check"))
    rows = report.data.setdefault("lie_closure_pennylane", [])
    missed = []
    for family in ANCHORS:
        name, generators = f"{FAMILIES[family]} n=6", chain(family, 6)
        sentences = pennylane_sentences(qml, family, 6)
        row = {"generators": name}
        row["zolva"], dim = measure.median_seconds(
            lambda: len(tensors.lie_closure(generators)), measure.ZOLVA)
        row["pennylane_dense"], dense_dim = measure.median_seconds(
            lambda: len(qml.lie_closure(generators, matrix=True)), measure.PLAIN)
        row["pennylane_pauli"], pauli_dim = measure.median_seconds(
            lambda: len(qml.lie_closure(sentences, pauli=True)), measure.PLAIN)
        row["dim"] = dim
        problems = [f"dimension {dim} against PennyLane's {path} path's {other}"
                    for path, other in (("dense", dense_dim), ("Pauli", pauli_dim))
                    if other != dim]
        check = report.check(f"lie_closure against PennyLane, {name}",
                             {"ok": not problems, "problems": problems})
        faster = min(row["pennylane_dense"]["median_s"], row["pennylane_pauli"]["median_s"])
        row["ratio_pennylane"] = ratio({"median_s": faster}, row["zolva"])
        rows.append(row)
        print_row(PENNYLANE_WIDTHS, (
            name, dim, seconds(row["zolva"]["median_s"]),
            seconds(row["pennylane_dense"]["median_s"]),
            seconds(row["pennylane_pauli"]["median_s"]), ratio_text(row["ratio_pennylane"]),
            "ok" if check["ok"] else "MISMATCH"))
        if row["ratio_pennylane"] < PENNYLANE_FACTOR:
            missed.append(f"{name} x{row['ratio_pennylane']:.1f}")
    report.target(f"lie_closure at least x{PENNYLANE_FACTOR:.0f} PennyLane's faster path on "
                  "the Heisenberg and XXZ chains", missed)


def run_large_rows(report):
    print("\n== zolva.tensors.lie_closure alone on 7 and 8 sites (one call in a fresh "
          "process: seconds and peak resident memory)")
    print_row(LARGE_WIDTHS, ("generators", "dim", "seconds", "peak"))
    rows = report.data.setdefault("lie_closure_large", [])
    for n in LARGE_N:
        for family, label in FAMILIES.items():
            name = f"{label} n={n}"
            probe = measure.memory_probe("lie_closure", family, n)
            row = {"generators": name, "memory": probe}
            rows.append(row)
            if "error" in probe:
                report.check(f"lie_closure, {name}", {"ok": False, "problems": [probe["error"]]})
                print_row(LARGE_WIDTHS, (name, "-", "failed", "-"))
                continue
            if family == "ising":  # the Ising chain with summed terms spans n² elements
                ok = probe["result_len"] == n * n
                report.check(f"lie_closure, {name}", {
                    "ok": ok, "problems": [] if ok else
                    [f"dimension {probe['result_len']}, not {n * n}"]})
            print_row(LARGE_WIDTHS, (name, probe["result_len"], seconds(probe["seconds"]),
                                     memory_text(probe)))


def run_lie_closure(report):
    run_numpy_rows(report)
    run_pennylane_rows(report)
    run_large_rows(report)
