"""zolva.tensors.lie_closure against a plain NumPy breadth-first closure (commutators with
the generators, two passes of Gram-Schmidt on the vectorised matrices) on spin chains whose
generators are sums of Pauli words."""

import functools

import numpy as np

import measure
from report import print_row, ratio, ratio_text, seconds
from zolva import tensors

# lie_closure at least this much faster than the NumPy closure on each chain.
FACTOR = 20.0
WIDTHS = (24, 6, 10, 10, 8)

X = np.array([[0, 1], [1, 0]], complex)
Y = np.array([[0, -1j], [1j, 0]])
Z = np.diag([1.0, -1.0]).astype(complex)


def on(n, factors):
    return functools.reduce(np.kron, [factors.get(q, np.eye(2)) for q in range(n)])


def chains(n=6):
    bonds = lambda delta: [on(n, {q: X, q + 1: X}) + on(n, {q: Y, q + 1: Y})  # noqa: E731
                           + delta * on(n, {q: Z, q + 1: Z}) for q in range(n - 1)]
    tfim = [sum(on(n, {q: Z, q + 1: Z}) for q in range(n - 1)), sum(on(n, {q: X}) for q in range(n))]
    return {f"Ising sums n={n}": np.array(tfim), f"Heisenberg bonds n={n}": np.array(bonds(1.0)),
            f"XXZ bonds n={n}": np.array(bonds(0.5))}


def numpy_closure(generators):
    """The plain closure: real span of Hermitian matrices under i[X, Y]."""
    vectors = []

    def add(matrix, formed):
        v = np.concatenate([matrix.real.ravel(), matrix.imag.ravel()])
        scale = max(np.linalg.norm(v), formed)
        for _ in range(2):
            if vectors:
                q = np.array(vectors)
                v = v - q.T @ (q @ v)
        left = np.linalg.norm(v)
        if left <= 1e-9 * scale:
            return None
        vectors.append(v / left)
        half = vectors[-1].size // 2
        return (vectors[-1][:half] + 1j * vectors[-1][half:]).reshape(matrix.shape)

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
    return len(vectors)


def run_lie_closure(report):
    print("\n== zolva.tensors.lie_closure against a NumPy breadth-first closure (median per "
          "call, samples interleaved; ratio = NumPy / zolva)")
    print_row(WIDTHS, ("generators", "dim", "zolva", "NumPy", "ratio"))
    rows = report.data.setdefault("lie_closure", [])
    missed = []
    for name, generators in chains().items():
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
        if row["ratio_numpy"] < FACTOR:
            missed.append(f"{name} x{row['ratio_numpy']:.1f}")
    report.target(f"lie_closure at least x{FACTOR:.0f} the NumPy closure", missed)
