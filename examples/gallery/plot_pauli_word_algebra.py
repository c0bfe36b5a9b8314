"""
The algebra of Pauli words
==========================

The 4ⁿ - 1 non-identity Pauli words on n qubits span su(2ⁿ). Two words either commute
or anticommute, and when they anticommute their commutator is ±2i times a single word:
[P_a, P_b] = 2 P_a P_b. The structure constants of ``tensors.pauli_words(n)`` therefore
have one non-zero entry, ±2i, per anticommuting pair, and none for a commuting pair.
This example reads the commutation pattern off them.
"""

import itertools

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt

from zolva import tensors

BoolArray = npt.NDArray[np.bool_]
PRODUCT = {("X", "Y"): "Z", ("Y", "Z"): "X", ("Z", "X"): "Y"}


def labels(n_qubits: int) -> list[str]:
    """Labels of the words in the order of ``pauli_words``: I < X < Y < Z, I...I left out."""
    return ["".join(word) for word in itertools.product("IXYZ", repeat=n_qubits)][1:]


def letter_product(p: str, q: str) -> str:
    """The letter of the single-qubit product p·q, up to its phase."""
    if p == "I" or p == q:
        return "I" if p == q else q
    if q == "I":
        return p
    return PRODUCT.get((p, q)) or PRODUCT[(q, p)]


def anticommute(p: str, q: str) -> bool:
    """Words anticommute when an odd number of qubits carry two different non-I letters."""
    return sum(a != "I" and b != "I" and a != b for a, b in zip(p, q)) % 2 == 1


# %%
# The pattern from the structure constants
# ----------------------------------------
# For two and three qubits: which pairs have a non-zero commutator, checked against the
# counting rule above, and which word the commutator lands on, checked against the
# qubit-by-qubit product of the letters.

patterns: dict[int, BoolArray] = {}
for n_qubits in (2, 3):
    words = tensors.pauli_words(n_qubits)
    names = labels(n_qubits)
    c = tensors.structure_constants(words)
    nonzero = np.abs(c) > 1e-12
    pattern: BoolArray = nonzero.sum(axis=2) > 0
    patterns[n_qubits] = pattern

    expected = np.array([[anticommute(p, q) for q in names] for p in names])
    np.testing.assert_array_equal(pattern, expected)
    np.testing.assert_array_equal(nonzero.sum(axis=2), pattern)  # one word each
    for a, b, k in np.argwhere(nonzero):
        assert np.isclose(abs(c[a, b, k]), 2)
        assert names[k] == "".join(map(letter_product, names[a], names[b]))
    # Every word anticommutes with exactly half of the 4ⁿ words.
    np.testing.assert_array_equal(pattern.sum(axis=1), 4**n_qubits // 2)

fig, axes = plt.subplots(1, 2, figsize=(11, 5.2), layout="constrained")
axes[0].imshow(patterns[2], cmap="Greys")
axes[0].set_xticks(range(15), labels(2), rotation=90)
axes[0].set_yticks(range(15), labels(2))
axes[0].set_title("two qubits: black = anticommuting")
axes[1].imshow(patterns[3], cmap="Greys")
blocks = [0, 15, 31, 47]  # where the first letter changes
axes[1].set_xticks(blocks, [labels(3)[i] for i in blocks], rotation=90)
axes[1].set_yticks(blocks, [labels(3)[i] for i in blocks])
axes[1].set_title("three qubits")

# %%
# The commutation graph of two qubits
# -----------------------------------
# Each of the 15 words commutes with 6 others. They split into five triples of mutually
# commuting words, each triple closing under products (the third is the product of the
# other two): five bases of simultaneous eigenstates, mutually unbiased.

triples = [("XI", "IX", "XX"), ("YI", "IY", "YY"), ("ZI", "IZ", "ZZ"),
           ("XY", "YZ", "ZX"), ("XZ", "YX", "ZY")]
names = labels(2)
order = [names.index(word) for triple in triples for word in triple]
assert sorted(order) == list(range(15))
for triple in triples:
    for p, q in itertools.combinations(triple, 2):
        assert not patterns[2][names.index(p), names.index(q)]
    assert "".join(map(letter_product, triple[0], triple[1])) == triple[2]
np.testing.assert_array_equal((~patterns[2]).sum(axis=1) - 1, 6)

# sphinx_gallery_thumbnail_number = 2
angles = np.pi / 2 - 2 * np.pi * np.arange(15) / 15
position = {index: (np.cos(angle), np.sin(angle)) for index, angle in zip(order, angles)}
fig, ax = plt.subplots(figsize=(6, 6), layout="constrained")
for a, b in itertools.combinations(range(15), 2):
    if not patterns[2][a, b]:
        same = any(names[a] in t and names[b] in t for t in triples)
        ax.plot(*zip(position[a], position[b]), color="k" if same else "0.75",
                lw=2 if same else 0.8, zorder=1)
for index, (x, y) in position.items():
    group = next(g for g, triple in enumerate(triples) if names[index] in triple)
    ax.scatter(x, y, s=650, color=f"C{group}", edgecolors="k", zorder=2)
    ax.text(x, y, names[index], ha="center", va="center", color="w", fontweight="bold")
ax.set_title("two-qubit words, edges between commuting words")
ax.set_aspect("equal")
ax.axis("off")
plt.show()
