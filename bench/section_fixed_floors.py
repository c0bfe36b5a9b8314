"""The fixed interface's tables of large orthogonal bases against their output floor:
the same dict built in a Python loop from precomputed keys and values (floors.py)."""

import cases
import check
import floors
import measure
from report import check_text, memory_text, print_row, ratio_text, seconds
import zolva

# (basis kind, size): clock-and-shift su(32), 5-qubit Pauli words, Gell-Mann su(64).
CASES = (("sylvester", 32), ("pauli", 5), ("gellmann", 64))
# zolva within this factor of the floor.
FLOOR_FACTOR = 3.0

WIDTHS = (23, 9, 8, 9, 8, 8, 7, 16, 8)


def run_fixed_floors(report):
    print("\n== Fixed tables of large bases against their output floor (median per call; "
          "zolva/floor = zolva / the dict built from its precomputed values in a loop; "
          f"check: {check.SAMPLED_PAIRS} sampled pairs against projections)")
    print_row(WIDTHS, ("function", "basis", "size", "entries", "zolva", "floor", "zolva/",
                       "peak MiB (+rise)", "check"), left=3)
    print_row(WIDTHS, ("", "", "", "", "", "", "floor", "", ""), left=3)
    rows = report.data.setdefault("fixed_floors", [])
    for kind, size in CASES:
        generators = cases.basis(kind, size)
        for function in cases.TABLE_FUNCTIONS:
            row = {"function": function, "basis": kind, "size": size,
                   "generators": len(generators), "checks": {}}
            row["zolva"], table = measure.median_seconds(
                lambda: getattr(zolva, function)(generators), measure.ZOLVA)
            row["entries"] = len(table)
            columns = floors.table_columns(table)
            build = floors.TABLE_BUILDERS[function]
            row["floor"], _ = measure.median_seconds(lambda: build(*columns), measure.ZOLVA)
            del columns, _
            present = [key[:2] for key in table]
            pairs = check.sampled_pairs(len(generators), present)
            row["checks"]["projections"] = report.check(
                f"{function}, {kind} {cases.size_label(kind, size)}, sampled pairs",
                check.compare_fixed_sample(table, generators, function, pairs))
            del table, present
            row["zolva_over_floor"] = row["zolva"]["median_s"] / row["floor"]["median_s"]
            row["memory"] = measure.memory_probe("table", function, kind, size)
            rows.append(row)
            print_row(WIDTHS, (
                function, kind, cases.size_label(kind, size), row["entries"],
                seconds(row["zolva"]["median_s"]), seconds(row["floor"]["median_s"]),
                ratio_text(row["zolva_over_floor"]), memory_text(row["memory"]),
                check_text(list(row["checks"].values()))), left=3)
    missed = [f"{r['function']} {r['basis']} {cases.size_label(r['basis'], r['size'])}: "
              f"x{r['zolva_over_floor']:.1f}" for r in rows
              if r["zolva_over_floor"] > FLOOR_FACTOR]
    report.target(f"every table within x{FLOOR_FACTOR:.0f} of its floor", missed)
