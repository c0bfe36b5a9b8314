"""
The su(3) structure constants f_abc and d_abc
=============================================

The Gell-Mann matrices λ_1, ..., λ_8 satisfy, summed over c,

.. rst-class:: zolva-formula

| [λ_a, λ_b] = 2i f_abc λ_c,
| {λ_a, λ_b} = (4/3) δ_ab I + 2 d_abc λ_c.

``zolva.tensors`` returns both tensors complete, as arrays; the fixed interface
(``get_structure_constants``, ``get_d_coefficients``) returns dicts over its own basis
G = i·λ in its own order. This example draws the tensors and reads the textbook values
off both.
"""

import math

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt

import zolva
from zolva import tensors

RealArray = npt.NDArray[np.float64]

# %%
# The complete tensors
# --------------------
# ``tensors.gellmann(3)`` holds λ_1 ... λ_8 in the textbook order. Its structure
# constants are C = 2i f, its anticommutator constants A = 2 d and t = (4/3) δ.

lam = tensors.gellmann(3)
c = tensors.structure_constants(lam)
a, t = tensors.anticommutator_constants(lam)
f: RealArray = (c / 2j).real
d: RealArray = (a / 2).real

np.testing.assert_allclose(c.real, 0, atol=1e-15)
np.testing.assert_allclose(a.imag, 0, atol=1e-15)
np.testing.assert_allclose(t, 4 / 3 * np.eye(8), atol=1e-15)
np.testing.assert_allclose(f, -f.transpose(1, 0, 2), atol=1e-15)  # f is totally
np.testing.assert_allclose(f, -f.transpose(0, 2, 1), atol=1e-15)  # antisymmetric,
np.testing.assert_allclose(d, d.transpose(1, 0, 2), atol=1e-15)   # d totally
np.testing.assert_allclose(d, d.transpose(0, 2, 1), atol=1e-15)   # symmetric

# %%
# The values of every table of su(3): f with a < b < c, d with a <= b <= c
# (labels from 1).

s3 = 1 / math.sqrt(3)
textbook_f = {(1, 2, 3): 1.0, (1, 4, 7): 0.5, (1, 5, 6): -0.5, (2, 4, 6): 0.5,
              (2, 5, 7): 0.5, (3, 4, 5): 0.5, (3, 6, 7): -0.5,
              (4, 5, 8): math.sqrt(3) / 2, (6, 7, 8): math.sqrt(3) / 2}
textbook_d = {(1, 1, 8): s3, (1, 4, 6): 0.5, (1, 5, 7): 0.5, (2, 2, 8): s3,
              (2, 4, 7): -0.5, (2, 5, 6): 0.5, (3, 3, 8): s3, (3, 4, 4): 0.5,
              (3, 5, 5): 0.5, (3, 6, 6): -0.5, (3, 7, 7): -0.5, (4, 4, 8): -s3 / 2,
              (5, 5, 8): -s3 / 2, (6, 6, 8): -s3 / 2, (7, 7, 8): -s3 / 2, (8, 8, 8): -s3}


def sorted_entries(tensor: RealArray, strict: bool) -> dict[tuple[int, int, int], float]:
    """Entries with a < b < c (strict) or a <= b <= c, labels from 1, zeros left out."""
    index = np.argwhere(np.abs(tensor) > 1e-12)
    return {(i + 1, j + 1, k + 1): float(tensor[i, j, k]) for i, j, k in index
            if (i < j < k if strict else i <= j <= k)}


f_entries = sorted_entries(f, strict=True)
d_entries = sorted_entries(d, strict=False)
assert f_entries.keys() == textbook_f.keys()
assert d_entries.keys() == textbook_d.keys()
np.testing.assert_allclose(list(f_entries.values()), list(textbook_f.values()), atol=1e-14)
np.testing.assert_allclose(list(d_entries.values()), list(textbook_d.values()), atol=1e-14)

fig, axes = plt.subplots(1, 2, figsize=(9, 4.5), layout="constrained")
for ax, entries, name in [(axes[0], f_entries, "f"), (axes[1], d_entries, "d")]:
    labels = [f"${name}_{{{''.join(map(str, key))}}}$" for key in entries]
    ax.barh(labels, list(entries.values()), color=["C0" if v > 0 else "C3"
                                                   for v in entries.values()])
    ax.invert_yaxis()
    ax.axvline(0, color="k", lw=0.8)
    ax.set_title(f"non-zero ${name}_{{abc}}$ of su(3)")
    ax.set_xlabel("value")

# %%
# Each tensor as eight slices: the 8 x 8 matrix f_abc (and d_abc) for fixed c. The
# slices of f are antisymmetric, those of d symmetric; only the d-slices of the diagonal
# λ_3 and λ_8 have entries on their diagonal.

fig, axes = plt.subplots(2, 8, figsize=(13, 3.8), layout="constrained")
for row, (tensor, name) in enumerate([(f, "f"), (d, "d")]):
    for k in range(8):
        image = axes[row, k].imshow(tensor[:, :, k], cmap="RdBu_r", vmin=-1, vmax=1)
        axes[row, k].set_title(f"${name}_{{ab{k + 1}}}$")
        axes[row, k].set_xticks([0, 7], ["1", "8"])
        axes[row, k].set_yticks([0, 7], ["1", "8"])
fig.colorbar(image, ax=axes, shrink=0.8)

# %%
# The same numbers from the fixed interface
# -----------------------------------------
# ``gen_gellmann(3)`` returns G = i·λ in the order i·λ3, i·λ2, i·λ5, i·λ1, i·λ8, i·λ7,
# i·λ4, i·λ6. Since [G_a, G_b] = -2 f_abc G_c and {G_a, G_b} = 2i d_abc G_c + ..., an
# entry (a, b) -> (c, v) of the structure constants gives f = -v/2, and an entry
# (a, b, c) -> v of the d-coefficients gives d = -i·v.

label = [3, 2, 5, 1, 8, 7, 4, 6]
basis = zolva.gen_gellmann(3)
for position, matrix in enumerate(basis):
    np.testing.assert_array_equal(matrix, 1j * lam[label[position] - 1])

f_table = zolva.get_structure_constants(basis)
d_table = zolva.get_d_coefficients(basis)
kept = np.zeros((8, 8))  # the label c that the pair table keeps for (a, b)
for (i, j), (k, value) in f_table.items():
    a_, b_, c_ = label[i] - 1, label[j] - 1, label[k] - 1
    assert math.isclose((-value / 2).real, f[a_, b_, c_], abs_tol=1e-14)
    assert abs(value.imag) < 1e-14
    kept[a_, b_] = c_ + 1
for (i, j, k), value in d_table.items():
    assert math.isclose((-1j * value).real, d[label[i] - 1, label[j] - 1, label[k] - 1],
                        abs_tol=1e-14)
assert np.count_nonzero(kept) == np.count_nonzero(np.abs(f).max(axis=2) > 1e-12)
assert len(d_table) == np.count_nonzero(np.abs(d) > 1e-12)  # the d-table is complete

# %%
# The pair table keeps one generator per commutator: the first in zolva's order with a
# non-zero coefficient. [λ_4, λ_5] = i(λ_3 + √3 λ_8) has two components and the table
# keeps λ_3 alone (i·λ3 is zolva's generator 0); f_458 is still in the table, under
# the ordering (4, 8) -> 5 of the same triple.

two_components = np.count_nonzero(np.abs(f) > 1e-12, axis=2) > 1
assert two_components.sum() == 4 and kept[3, 4] == 3 and kept[5, 6] == 3

fig, ax = plt.subplots(figsize=(5, 4.5), layout="constrained")
ax.imshow(np.where(kept > 0, 1.0, 0.0) + two_components, cmap="Blues", vmin=0, vmax=2.5)
for (row, column), value in np.ndenumerate(kept):
    if value:
        ax.text(column, row, f"{value:.0f}", ha="center", va="center")
ax.set_xticks(range(8), [str(k) for k in range(1, 9)])
ax.set_yticks(range(8), [str(k) for k in range(1, 9)])
ax.set_xlabel("b")
ax.set_ylabel("a")
ax.set_title("c kept by get_structure_constants for [λ_a, λ_b]\n"
             "(dark: the commutator has two components)")
plt.show()
