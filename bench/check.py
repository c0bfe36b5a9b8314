"""Do two implementations give the same result? Same keys, values within a tolerance."""

import numpy as np

# Far above the rounding of a well-conditioned solve (~1e-15), far below the 1e-8 that
# decides which coefficients enter a table.
ABS_TOL = 1e-10
REL_TOL = 1e-10


def _within(x, y):
    return abs(x - y) <= ABS_TOL + REL_TOL * max(abs(x), abs(y))


def compare_tables(reference, other):
    """Key sets equal, generator k equal (pair tables), coefficients close."""
    report = {"ok": True, "entries": len(reference), "other_entries": len(other),
              "max_abs_diff": 0.0, "problems": []}
    if reference.keys() != other.keys():
        only_ref = sorted(reference.keys() - other.keys())
        only_other = sorted(other.keys() - reference.keys())
        report["ok"] = False
        report["problems"].append(
            f"keys differ: {len(only_ref)} only in zolva (e.g. {only_ref[:3]}), "
            f"{len(only_other)} only in the baseline (e.g. {only_other[:3]})")
    worst = 0.0
    bad = []
    for key in reference.keys() & other.keys():
        x, y = reference[key], other[key]
        if isinstance(x, tuple):
            if x[0] != y[0]:
                bad.append(f"{key}: generator {x[0]} vs {y[0]}")
                continue
            x, y = x[1], y[1]
        worst = max(worst, abs(x - y))
        if not _within(x, y):
            bad.append(f"{key}: {x!r} vs {y!r}")
    report["max_abs_diff"] = worst
    if bad:
        report["ok"] = False
        report["problems"].append(f"{len(bad)} values differ, e.g. {bad[:3]}")
    return report


def compare_arrays(reference, other):
    """Same shape, entries close; also whether they are equal bit for bit."""
    reference = np.asarray(reference)
    other = np.asarray(other)
    if reference.shape != other.shape:
        return {"ok": False, "problems": [f"shape {reference.shape} vs {other.shape}"]}
    diff = float(np.max(np.abs(reference - other))) if reference.size else 0.0
    scale = float(np.max(np.abs(reference))) if reference.size else 0.0
    ok = bool(np.allclose(other, reference, rtol=REL_TOL, atol=ABS_TOL * max(1.0, scale)))
    identical = (reference.dtype == other.dtype
                 and np.ascontiguousarray(reference).tobytes()
                 == np.ascontiguousarray(other).tobytes())
    report = {"ok": ok, "max_abs_diff": diff, "bit_identical": identical}
    if not ok:
        report["problems"] = [f"max abs difference {diff:.3e} at scale {scale:.3e}"]
    return report


def compare_lists(reference, other):
    """Two lists of matrices: same length, and each pair of matrices close."""
    if len(reference) != len(other):
        return {"ok": False, "problems": [f"{len(reference)} vs {len(other)} matrices"]}
    worst = {"ok": True, "max_abs_diff": 0.0, "bit_identical": True}
    for position, (x, y) in enumerate(zip(reference, other)):
        one = compare_arrays(x, y)
        worst["max_abs_diff"] = max(worst["max_abs_diff"], one.get("max_abs_diff", np.inf))
        worst["bit_identical"] = worst["bit_identical"] and one.get("bit_identical", False)
        if not one["ok"]:
            worst["ok"] = False
            worst["problems"] = [f"matrix {position}: " + "; ".join(one["problems"])]
            break
    return worst
