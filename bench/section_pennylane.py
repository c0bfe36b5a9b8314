"""zolva.tensors.structure_constants against PennyLane's qml.structure_constants: its
dense-matrix path on Gell-Mann bases and Pauli words, and its Pauli path on the words."""

import cases
import check
import measure
import peers
from report import check_text, print_row, ratio, ratio_text, seconds
from zolva import tensors

GELLMANN_D = tuple(range(3, 13))
PAULI_QUBITS = (3, 4)
# zolva at least this many times faster on every case.
TARGET_RATIO = 10.0

WIDTHS = (9, 9, 4, 8, 10, 7, 10, 7, 6)


def run_pennylane(report):
    qml = peers.load("pennylane")
    print("\n== Structure constants against PennyLane's qml.structure_constants (median per "
          "call; ratio = PennyLane / zolva)")
    if qml is None:
        print("   PennyLane is not installed: section skipped (scripts/bench.sh runs in "
              ".venv-bench, which has it)")
        return
    print_row(WIDTHS, ("basis", "size", "n", "zolva", "PL dense", "ratio", "PL Pauli",
                       "ratio", "check"), left=2)
    rows = report.data.setdefault("pennylane", [])
    inputs = [("gellmann", d) for d in GELLMANN_D] + [("pauli", q) for q in PAULI_QUBITS]
    for kind, size in inputs:
        stack = cases.stacked_basis(kind, size)
        label = f"{kind} {cases.size_label(kind, size)}"
        row = {"basis": kind, "size": size, "generators": len(stack), "checks": {}}
        row["zolva"], result = measure.median_seconds(
            lambda: tensors.structure_constants(stack), measure.ZOLVA)
        row["pennylane_dense"], other = measure.median_seconds(
            lambda: peers.pennylane_dense(qml, stack), measure.VECTORIZED)
        row["checks"]["dense"] = report.check(
            label + ", PennyLane dense-matrix path",
            check.compare_arrays(result, peers.as_zolva_constants(other)))
        row["pennylane_pauli"] = None
        if kind == "pauli":
            words = peers.pauli_word_objects(qml, size)
            row["pennylane_pauli"], other = measure.median_seconds(
                lambda: peers.pennylane_pauli(qml, words), measure.VECTORIZED)
            row["checks"]["pauli"] = report.check(
                label + ", PennyLane Pauli path",
                check.compare_arrays(result, peers.as_zolva_constants(other)))
        del result, other
        row["ratio_dense"] = ratio(row["pennylane_dense"], row["zolva"])
        row["ratio_pauli"] = ratio(row["pennylane_pauli"], row["zolva"])
        rows.append(row)
        print_row(WIDTHS, (
            kind, cases.size_label(kind, size), len(stack), seconds(row["zolva"]["median_s"]),
            seconds(row["pennylane_dense"]["median_s"]), ratio_text(row["ratio_dense"]),
            seconds(row["pennylane_pauli"] and row["pennylane_pauli"]["median_s"]),
            ratio_text(row["ratio_pauli"]), check_text(list(row["checks"].values()))), left=2)
    missed = [f"{r['basis']} {cases.size_label(r['basis'], r['size'])} {path} "
              f"x{r[key]:.1f}" for r in rows
              for path, key in (("dense", "ratio_dense"), ("Pauli", "ratio_pauli"))
              if r[key] is not None and r[key] < TARGET_RATIO]
    report.target(f"at least x{TARGET_RATIO:.0f} faster than PennyLane on every case",
                  missed)
