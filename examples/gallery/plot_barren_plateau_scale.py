"""
A barren-plateau estimate from the dynamical Lie algebra
========================================================

For a circuit whose gates are exp(-i t H_k), the variance of a cost gradient over random
parameters scales as 1/dim g, where g is the dynamical Lie algebra (DLA) that the
generators H_k span under i[X, Y] (when the observable lies in g). A DLA that grows
exponentially with the number of qubits means a barren plateau; one that grows
polynomially does not.

``zolva.tensors.lie_closure`` finds the DLA of any Hermitian generators, summed terms
included (a uniform field, a Heisenberg bond), as an orthonormal basis, and
``zolva.tensors.center`` its centre. Where the generators are single Pauli words,
``zolva.pauli.lie_closure`` finds the same algebra on the bits; the two agree below.
Three ansätze on n qubits:

- Ising with summed layers: one generator for all Z_i Z_i+1, one for all X_i;
- Heisenberg bonds X X + Y Y + Z Z on each pair of neighbours;
- Ising with separate terms {Z_i Z_i+1} + {X_i} (single words: both closures apply).
"""

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt

from zolva import pauli, tensors

X, Y, Z = tensors.gellmann(2)


def on(n: int, ops: dict[int, npt.NDArray[np.complex128]]) -> npt.NDArray[np.complex128]:
    """The n-qubit operator with ops[q] on qubit q and the identity elsewhere."""
    out = np.eye(1, dtype=complex)
    for q in range(n):
        out = np.kron(out, ops.get(q, np.eye(2, dtype=complex)))
    return out


def summed_ising(n: int) -> list[npt.NDArray[np.complex128]]:
    bonds = np.sum([on(n, {q: Z, q + 1: Z}) for q in range(n - 1)], axis=0)
    field = np.sum([on(n, {q: X}) for q in range(n)], axis=0)
    return [bonds, field]


def heisenberg(n: int) -> list[npt.NDArray[np.complex128]]:
    return [on(n, {q: X, q + 1: X}) + on(n, {q: Y, q + 1: Y}) + on(n, {q: Z, q + 1: Z})
            for q in range(n - 1)]


def ising_words(n: int) -> list[str]:
    return ([("I" * q + "ZZ").ljust(n, "I") for q in range(n - 1)]
            + [("I" * q + "X").ljust(n, "I") for q in range(n)])


sizes = range(2, 7)
dims: dict[str, list[int]] = {"summed Ising": [], "Heisenberg bonds": [], "Ising words": []}
for n in sizes:
    for name, generators in [("summed Ising", summed_ising(n)), ("Heisenberg bonds", heisenberg(n))]:
        dla = tensors.lie_closure(np.array(generators))
        dims[name].append(len(dla))
        print(f"{name:17s} n={n}: dim {len(dla):4d}, centre {len(tensors.center(dla))}, "
              f"variance scale 1/dim = {1 / len(dla):.2e}")
    words = ising_words(n)
    by_words = pauli.lie_closure(words)
    by_matrices = tensors.lie_closure(pauli.matrices(words))
    assert len(by_words) == len(by_matrices)  # the same algebra, found two ways
    dims["Ising words"].append(len(by_words))
    print(f"{'Ising words':17s} n={n}: dim {len(by_words):4d} (zolva.pauli and "
          "zolva.tensors agree)")

fig, ax = plt.subplots(figsize=(6, 4))
for name, values in dims.items():
    ax.semilogy(list(sizes), [1 / v for v in values], "o-", label=name)
ax.set_xlabel("qubits n")
ax.set_ylabel("variance scale 1 / dim g")
ax.set_title("Gradient variance scale from the DLA dimension")
ax.legend()
fig.tight_layout()
plt.show()
