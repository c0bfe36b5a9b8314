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


# ---------------------------------------------------------------------------------------
# Sampled checks on orthogonal, traceless bases (Gell-Mann, clock-and-shift, Pauli words),
# where the least-squares expansion of a product is its projection: too large for a
# per-pair reference on every pair, each result is checked on a sample of pairs.
# ---------------------------------------------------------------------------------------

NEGLIGIBLE = 1e-8  # the fixed interface's absolute line
SAMPLED_PAIRS = 48


def sampled_pairs(n, present, seed=2024, count=SAMPLED_PAIRS):
    """`count` ordered pairs (i, j), i = j allowed: half drawn from all n² pairs (most
    of a large sparse algebra's products are zero), half from `present`, the pairs a
    result has entries for."""
    rng = np.random.default_rng(seed)
    pairs = [tuple(int(x) for x in pair) for pair in rng.integers(0, n, size=(count // 2, 2))]
    present = np.asarray(present).reshape(-1, 2)
    if len(present):
        chosen = present[rng.integers(0, len(present), size=count - len(pairs))]
        pairs += [tuple(int(x) for x in pair) for pair in chosen]
    return pairs


def projections(basis, pairs, anticommute):
    """Column p: the coefficients of B_i B_j ± B_j B_i for pairs[p], tr(B_k^† X) / ||B_k||².
    A traceless basis is orthogonal to I, so I/d taken off {B_i, B_i} changes nothing."""
    stack = np.asarray(basis)
    n, d, _ = stack.shape
    flat = stack.reshape(n, d * d)
    norms = np.einsum("ki,ki->k", flat.conj(), flat).real
    sign = 1 if anticommute else -1
    products = np.stack([(stack[i] @ stack[j] + sign * stack[j] @ stack[i]).ravel()
                         for i, j in pairs], axis=1)
    return (flat.conj() @ products) / norms[:, None]


def _not_negligible(x):
    return ~((np.abs(x.real) <= NEGLIGIBLE) & (np.abs(x.imag) <= NEGLIGIBLE))


def compare_fixed_sample(table, basis, function, pairs):
    """A fixed table on the sampled pairs against the projections: the first
    non-negligible coefficient (pair table) or every one, halved (triple table)."""
    anticommute = function == "get_d_coefficients"
    coefficients = projections(basis, pairs, anticommute)
    expected, found = {}, {}
    for p, (i, j) in enumerate(pairs):
        kept = np.flatnonzero(_not_negligible(coefficients[:, p]))
        if anticommute:
            expected.update({(i, j, int(k)): complex(coefficients[k, p]) / 2 for k in kept})
            found.update({(i, j, int(k)): table[(i, j, int(k))]
                          for k in range(len(basis)) if (i, j, int(k)) in table})
        elif i != j:
            if len(kept):
                expected[(i, j)] = (int(kept[0]), complex(coefficients[kept[0], p]))
            if (i, j) in table:
                found[(i, j)] = table[(i, j)]
    report = compare_tables(found, expected)
    report["sampled_pairs"] = len(pairs)
    return report


def compare_sparse_sample(result, basis, pairs, rtol=1e-10):
    """Sparse structure constants (index, value) on the sampled pairs against the
    projections, with the tensors' cut-off |C| ||B_k|| <= rtol ||B_i|| ||B_j||."""
    index, value = result
    stack = np.asarray(basis)
    n = len(stack)
    norms = np.sqrt(np.einsum("kij,kij->k", stack.conj(), stack).real)
    coefficients = projections(stack, pairs, anticommute=False)
    keys = (index[:, 0] * n + index[:, 1]) * n + index[:, 2]
    expected, found = {}, {}
    for p, (i, j) in enumerate(pairs):
        column = coefficients[:, p]
        kept = np.flatnonzero(np.abs(column) * norms > rtol * norms[i] * norms[j])
        expected.update({(i, j, int(k)): complex(column[k]) for k in kept})
        start, stop = np.searchsorted(keys, [(i * n + j) * n, (i * n + j + 1) * n])
        found.update({tuple(int(x) for x in index[e]): complex(value[e])
                      for e in range(start, stop)})
    report = compare_tables(found, expected)
    report["sampled_pairs"] = len(pairs)
    return report
