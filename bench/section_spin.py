"""Spin matrices: gen_su2, gen_sl2 and tensors.spin against their output floor
(numpy.zeros of the result's shapes) and against QuTiP's jmat."""

import numpy as np

import check
import floors
import measure
import peers
import zolva
from report import check_text, print_row, ratio, ratio_text, seconds
from zolva import tensors

SPINS = (0.5, 1, 5, 20, 50, 100, 200)
# zolva within this factor of numpy.zeros for every j, and not slower than jmat up to
# JMAT_UP_TO.
FLOOR_FACTOR = 2.0
JMAT_UP_TO = 50

# function: (call, result shapes for side n, dtype)
FUNCTIONS = {
    "gen_su2": (zolva.gen_su2, lambda n: [(n, n)] * 3, np.complex128),
    "gen_sl2": (zolva.gen_sl2, lambda n: [(n, n)] * 3, np.float64),
    "tensors.spin": (tensors.spin, lambda n: [(3, n, n)], np.complex128),
}

WIDTHS = (12, 5, 4, 8, 8, 7, 11, 7, 8, 7, 6)


def run_spin(report):
    qutip = peers.load("qutip")
    print("\n== Spin matrices (median per call, samples interleaved): zolva/zeros = zolva / "
          "numpy.zeros of the same shapes; jmat/zolva = QuTiP jmat(j) / zolva")
    if qutip is None:
        print("   QuTiP is not installed: jmat columns skipped (scripts/bench.sh installs it)")
    print_row(WIDTHS, ("function", "j", "n", "zolva", "zeros", "zolva/", "zeros+touch",
                       "zolva/", "jmat", "jmat/", "check"))
    print_row(WIDTHS, ("", "", "", "", "", "zeros", "", "touched", "", "zolva", ""))
    rows = report.data.setdefault("spin", [])
    for name, (function, shapes, dtype) in FUNCTIONS.items():
        for j in SPINS:
            n = int(2 * j + 1)
            calls = {"zolva": lambda: function(j),
                     "zeros": floors.zeros(shapes(n), dtype),
                     "zeros_touched": floors.zeros_touched(shapes(n), dtype)}
            if qutip is not None:
                calls["jmat"] = lambda: qutip.jmat(j)
            timed = measure.interleaved_medians(calls, measure.ZOLVA)
            row = {"function": name, "j": j, "n": n, "checks": {}}
            row.update({key: timing for key, (timing, _) in timed.items()})
            result = timed["zolva"][1]
            if qutip is not None:
                reference = peers.jmat_as(qutip, name, j)
                compare = check.compare_arrays if name == "tensors.spin" else \
                    check.compare_lists
                row["checks"]["jmat"] = report.check(f"{name}({j}), QuTiP jmat",
                                                     compare(result, reference))
            row["zolva_over_zeros"] = ratio(row["zolva"], row["zeros"])
            row["zolva_over_touched"] = ratio(row["zolva"], row["zeros_touched"])
            row["jmat_over_zolva"] = ratio(row.get("jmat"), row["zolva"])
            rows.append(row)
            print_row(WIDTHS, (
                name, j, n, seconds(row["zolva"]["median_s"]),
                seconds(row["zeros"]["median_s"]), ratio_text(row["zolva_over_zeros"]),
                seconds(row["zeros_touched"]["median_s"]),
                ratio_text(row["zolva_over_touched"]),
                seconds(row.get("jmat") and row["jmat"]["median_s"]),
                ratio_text(row["jmat_over_zolva"]), check_text(list(row["checks"].values()))))
    missed = [f"{r['function']}({r['j']}): x{r['zolva_over_zeros']:.2f} of zeros"
              for r in rows if r["zolva_over_zeros"] > FLOOR_FACTOR]
    missed += [f"{r['function']}({r['j']}): jmat/zolva x{r['jmat_over_zolva']:.2f}"
               for r in rows if r["j"] <= JMAT_UP_TO and r["jmat_over_zolva"] is not None
               and r["jmat_over_zolva"] < 1]
    report.target(f"within x{FLOOR_FACTOR:.0f} of numpy.zeros for every j, not slower "
                  f"than jmat up to j = {JMAT_UP_TO}", missed)
