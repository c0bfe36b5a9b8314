"""Structure constants and d-coefficients of su(3), and the algebra operations built on them.

zolva's Gell-Mann basis holds G = i·λ (anti-Hermitian) in its own order, and its tables
hold expansion coefficients of the products G_a G_b ± G_b G_a in that basis. The
textbook constants follow from [λ_a, λ_b] = 2i f_abc λ_c and
{λ_a, λ_b} = (4/3) δ_ab I + 2 d_abc λ_c:

    [G_a, G_b] = -2 f_abc G_c          so f_abc = -c / 2  for an entry (a, b) -> (c, c)
    {G_a, G_b} = 2i d_abc G_c + ...    so d_abc = -i · v  for an entry (a, b, c) -> v
"""

import itertools
import math
from typing import Any

import numpy as np
import numpy.typing as npt

import zolva

ComplexMatrix = npt.NDArray[np.complex128]
Table = dict[tuple[int, int, int], float]


def check(label: str, ok: bool) -> None:
    print(f"  [{'ok' if ok else 'FAILED'}] {label}")
    if not ok:
        raise SystemExit(1)


# Position in zolva's list -> textbook Gell-Mann label.
LABEL = [3, 2, 5, 1, 8, 7, 4, 6]

basis = zolva.gen_gellmann(3)
f_table = zolva.get_structure_constants(basis)
d_table = zolva.get_d_coefficients(basis)

f: Table = {}
for (a, b), (c, value) in f_table.items():
    key = (LABEL[a], LABEL[b], LABEL[c])
    f[key] = (-value / 2).real
d: Table = {}
for (a, b, c), value in d_table.items():
    d[(LABEL[a], LABEL[b], LABEL[c])] = (-1j * value).real


def textbook(table: Table, sign_of_swap: int) -> Table:
    """Sorted-index entries a <= b <= c, from whichever ordering the table holds."""
    out: Table = {}
    for key, value in table.items():
        order = sorted(range(3), key=lambda p: key[p])
        parity = 1 if tuple(order) in {(0, 1, 2), (1, 2, 0), (2, 0, 1)} else sign_of_swap
        a, b, c = sorted(key)
        out.setdefault((a, b, c), parity * value)
    return out


f_abc = textbook(f, -1)
d_abc = textbook(d, 1)

print("su(3) structure constants f_abc (a < b < c), recovered from the pair table")
for key in sorted(f_abc):
    print(f"  f_{''.join(map(str, key))} = {f_abc[key]: .6f}")
expected_f = {(1, 2, 3): 1.0, (1, 4, 7): 0.5, (2, 4, 6): 0.5, (2, 5, 7): 0.5, (3, 4, 5): 0.5,
              (1, 5, 6): -0.5, (3, 6, 7): -0.5, (4, 5, 8): math.sqrt(3) / 2,
              (6, 7, 8): math.sqrt(3) / 2}
check("f_123 = 1, f_147 = 1/2, f_458 = sqrt(3)/2 and the rest of the textbook table",
      f_abc.keys() == expected_f.keys()
      and all(math.isclose(f_abc[k], v, abs_tol=1e-12) for k, v in expected_f.items()))
several = [(a, b) for a, b in itertools.permutations(range(8), 2)
           if np.count_nonzero(np.abs([np.trace(g.conj().T @ (basis[a] @ basis[b] - basis[b] @ basis[a]))
                                       for g in basis]) > 1e-12) > 1]
print(f"  ({len(several)} ordered pairs have a commutator with two components; the pair table"
      " keeps the lower-indexed one)")

print("su(3) d-coefficients d_abc (a <= b <= c)")
for key in sorted(d_abc):
    print(f"  d_{''.join(map(str, key))} = {d_abc[key]: .6f}")
s3 = 1 / math.sqrt(3)
expected_d = {(1, 1, 8): s3, (2, 2, 8): s3, (3, 3, 8): s3, (8, 8, 8): -s3,
              (4, 4, 8): -s3 / 2, (5, 5, 8): -s3 / 2, (6, 6, 8): -s3 / 2, (7, 7, 8): -s3 / 2,
              (1, 4, 6): 0.5, (1, 5, 7): 0.5, (2, 4, 7): -0.5, (2, 5, 6): 0.5,
              (3, 4, 4): 0.5, (3, 5, 5): 0.5, (3, 6, 6): -0.5, (3, 7, 7): -0.5}
check("d_118 = 1/sqrt(3), d_146 = 1/2, d_888 = -1/sqrt(3) and the rest of the textbook table",
      d_abc.keys() == expected_d.keys()
      and all(math.isclose(d_abc[k], v, abs_tol=1e-12) for k, v in expected_d.items()))

print("Algebra operations on two random elements")
rng = np.random.default_rng(7)
x: ComplexMatrix = rng.standard_normal((8, 1)).astype(np.complex128)
y: ComplexMatrix = rng.standard_normal((8, 1)).astype(np.complex128)


def element(coefficients: ComplexMatrix, matrices: list[ComplexMatrix]) -> ComplexMatrix:
    """The matrix sum over k of coefficient k times matrix k."""
    matrix: ComplexMatrix = np.einsum("k,kij->ij", coefficients.ravel(), np.stack(matrices))
    return matrix


def coefficients_of(matrix: ComplexMatrix, matrices: list[ComplexMatrix]) -> npt.NDArray[Any]:
    """Least-squares coefficients of `matrix` in `matrices`, as a column."""
    flat = np.stack([m.ravel() for m in matrices], axis=1)
    return np.linalg.lstsq(flat, matrix.ravel(), rcond=None)[0].reshape(-1, 1)


A, B = element(x, basis), element(y, basis)
anticommutator = A @ B + B @ A
traceless = anticommutator - np.trace(anticommutator) / 3 * np.eye(3)
check("dot(a, b) = coefficients of {A, B}/2, less its trace part (Gell-Mann basis)",
      np.allclose(zolva.dot(x, y, d_table), coefficients_of(traceless / 2, basis)))

clock_shift = zolva.gen_sylvester(3)
cs_table = zolva.get_structure_constants(clock_shift)
A, B = element(x, clock_shift), element(y, clock_shift)
check("cross(a, b) = coefficients of [A, B] (clock-and-shift basis: one component per pair)",
      np.allclose(zolva.cross(x, y, cs_table), coefficients_of(A @ B - B @ A, clock_shift)))
check("su_commutator(a, b) = A B - B A as a matrix",
      np.allclose(zolva.su_commutator(x, y, cs_table, clock_shift), A @ B - B @ A))
