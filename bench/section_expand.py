"""zolva.tensors.expand of a thousand 8 x 8 matrices against NumPy's least squares: one
lstsq with the whole stack as right-hand sides, and one lstsq per matrix."""

import numpy as np

import check
import measure
from report import check_text, print_row, ratio, ratio_text, seconds
from zolva import tensors

COUNT = 1000
D = 8
# expand at least as fast as one lstsq of the stack, and this much faster than one per matrix.
PER_MATRIX_FACTOR = 10.0

WIDTHS = (24, 6, 9, 9, 8, 11, 8, 8)


def bases():
    """gellmann(8), sparse orthogonal (scaled inner products), and a random recombination
    of it, dense (the pseudo-inverse): both span su(8), so with I every 8 x 8 matrix."""
    lam = tensors.gellmann(D)
    rng = np.random.default_rng(12)
    mixing = rng.normal(size=(len(lam), len(lam)))
    return {"gellmann(8)": lam, "recombined gellmann(8)": np.einsum("ab,bij->aij", mixing, lam)}


def lstsq_stack(columns, matrices):
    """Every matrix at once: the stack as right-hand sides."""
    solution = np.linalg.lstsq(columns, matrices.reshape(len(matrices), -1).T, rcond=None)[0]
    return solution[:-1].T, solution[-1]


def lstsq_each(columns, matrices):
    solutions = [np.linalg.lstsq(columns, m.ravel(), rcond=None)[0] for m in matrices]
    return np.array([s[:-1] for s in solutions]), np.array([s[-1] for s in solutions])


def run_expand(report):
    print(f"\n== zolva.tensors.expand of {COUNT} random {D}x{D} complex matrices (median per "
          "call, samples interleaved; ratio = NumPy / zolva)")
    print_row(WIDTHS, ("basis", "n", "zolva", "lstsq", "ratio", "lstsq each", "ratio",
                       "check"))
    rows = report.data.setdefault("expand", [])
    measured = {}
    rng = np.random.default_rng(2024)
    matrices = rng.normal(size=(COUNT, D, D)) + 1j * rng.normal(size=(COUNT, D, D))
    for name, basis in bases().items():
        columns = np.column_stack([basis.reshape(len(basis), -1).T, np.eye(D).ravel()])
        timed = measure.interleaved_medians({
            "zolva": lambda: tensors.expand(matrices, basis),
            "lstsq": lambda: lstsq_stack(columns, matrices),
            "lstsq_each": lambda: lstsq_each(columns, matrices),
        }, measure.ZOLVA)
        row = {"basis": name, "n": len(basis), "count": COUNT, "checks": {}}
        row.update({key: timing for key, (timing, _) in timed.items()})
        x, t = timed["zolva"][1]
        for key in ("lstsq", "lstsq_each"):
            expected_x, expected_t = timed[key][1]
            row["checks"][key] = report.check(
                f"expand, {name}, {key}",
                check.compare_arrays(np.column_stack([expected_x, expected_t]),
                                     np.column_stack([x, t])))
        row["ratio_lstsq"] = ratio(row["lstsq"], row["zolva"])
        row["ratio_lstsq_each"] = ratio(row["lstsq_each"], row["zolva"])
        rows.append(row)
        measured[name] = row
        print_row(WIDTHS, (
            name, row["n"], seconds(row["zolva"]["median_s"]),
            seconds(row["lstsq"]["median_s"]), ratio_text(row["ratio_lstsq"]),
            seconds(row["lstsq_each"]["median_s"]), ratio_text(row["ratio_lstsq_each"]),
            check_text(list(row["checks"].values()))))
    gellmann = measured["gellmann(8)"]
    missed = []
    if gellmann["ratio_lstsq"] < 1:
        missed.append(f"lstsq/zolva x{gellmann['ratio_lstsq']:.2f}")
    if gellmann["ratio_lstsq_each"] < PER_MATRIX_FACTOR:
        missed.append(f"per-matrix lstsq/zolva x{gellmann['ratio_lstsq_each']:.1f}")
    report.target(f"expand in gellmann(8) at least as fast as one lstsq of the stack and "
                  f"x{PER_MATRIX_FACTOR:.0f} faster than one lstsq per matrix", missed)
