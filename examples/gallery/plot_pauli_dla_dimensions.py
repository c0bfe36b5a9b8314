"""
Dynamical Lie algebras of Pauli words
=====================================

The terms of a Hamiltonian or an ansatz generate a dynamical Lie algebra (DLA) under
commutators; its dimension sets how gradients concentrate. For Pauli-word generators the
algebra is spanned by words, and ``zolva.pauli.lie_closure`` finds them on the bits,
without matrices. Three chains of n qubits:

- the transverse-field Ising chain {Z_i Z_i+1} + {X_i}: dimension n(2n - 1), so(2n);
- the XXZ chain as separate words {X_i X_i+1, Y_i Y_i+1, Z_i Z_i+1}: 4^(n-1) - 4 for even
  n, 4^(n-1) - 1 for odd n;
- the Ising chain in a tilted field, {Z_i Z_i+1} + {X_i} + {Z_i}: all of su(2^n),
  4^n - 1;
- on qutrits (``d=3``), the clock-and-shift Ising chain {Z_i Z_i+1} + {X_i} with X the
  shift and Z the clock of ``zolva.tensors.weyl(3)``: words are exponent arrays (a, b),
  the algebra is the complex span of the words it reaches, and its dimension comes out
  as 3^(2n-1) - 3: every word of the subgroup the generators span but the d words that
  commute with all of it (the identity among them).

The times beside PennyLane's are for ``qml.lie_closure(..., pauli=True)``, measured with
PennyLane 0.45.1 on one machine and written down here; zolva's are measured as this page
is built.
"""

import time
from typing import Callable

import matplotlib.pyplot as plt
import numpy as np

from zolva import pauli, tensors


def chain(n: int, pairs: str, singles: str) -> list[str]:
    """Words P P on neighbours for P in `pairs`, and P on each qubit for P in `singles`."""
    words = [("I" * i + p + p).ljust(n, "I") for p in pairs for i in range(n - 1)]
    return words + [("I" * i + p).ljust(n, "I") for p in singles for i in range(n)]


def qutrit_chain(n: int) -> np.ndarray:
    """Exponents (a, b) of X_i on each qutrit and Z_i Z_i+1 on each bond: shape (m, 2, n)."""
    words = []
    for i in range(n):
        x = np.zeros((2, n), dtype=np.int64)
        x[0, i] = 1
        words.append(x)
    for i in range(n - 1):
        zz = np.zeros((2, n), dtype=np.int64)
        zz[1, i:i + 2] = 1
        words.append(zz)
    return np.array(words)


# Generators of n sites, the sizes, the dimension expected, and the levels per site.
Family = tuple[Callable[[int], list[str] | np.ndarray], range, Callable[[int], int], int]
FAMILIES: dict[str, Family] = {
    "transverse-field Ising": (lambda n: chain(n, "Z", "X"), range(2, 41, 2),
                               lambda n: n * (2 * n - 1), 2),
    "XXZ words": (lambda n: chain(n, "XYZ", ""), range(3, 11),
                  lambda n: 4 ** (n - 1) - (4 if n % 2 == 0 else 1), 2),
    "Ising, tilted field": (lambda n: chain(n, "Z", "XZ"), range(2, 8),
                            lambda n: 4**n - 1, 2),
    "clock-and-shift Ising, qutrits": (qutrit_chain, range(2, 7),
                                       lambda n: 3 ** (2 * n - 1) - 3, 3),
}
PENNYLANE_SECONDS: dict[str, dict[int, float]] = {"transverse-field Ising": {10: 0.016, 16: 0.15},
                     "XXZ words": {6: 0.89}}

dimensions: dict[str, list[int]] = {}
seconds: dict[str, list[float]] = {}
for name, (make, sizes, expected, d) in FAMILIES.items():
    dimensions[name], seconds[name] = [], []
    for n in sizes:
        words = make(n)
        start = time.perf_counter()
        dla = pauli.lie_closure(words, d=d)
        seconds[name].append(time.perf_counter() - start)
        assert len(dla) == expected(n), (name, n, len(dla))
        dimensions[name].append(len(dla))

# %%
# The words found are closed: ``structure_constants`` checks that every commutator lands
# in the set, and a second closure adds nothing.

dla = pauli.lie_closure(FAMILIES["XXZ words"][0](5))
pauli.structure_constants(dla)
assert np.array_equal(pauli.lie_closure(dla), dla)

# %%
# On qutrits the same holds, and for the smallest chains the closure found from the
# matrices by ``zolva.tensors.lie_closure`` has the dimension found from the exponents.

qutrits = pauli.lie_closure(qutrit_chain(3), d=3)
pauli.structure_constants(qutrits, d=3)
assert np.array_equal(pauli.lie_closure(qutrits, d=3), qutrits)
assert len(tensors.lie_closure(pauli.matrices(qutrit_chain(2), d=3))) == 24

# %%
# Dimension and time against n
# ----------------------------

fig, axes = plt.subplots(1, 2, figsize=(10, 4), layout="constrained")
for k, name in enumerate(FAMILIES):
    axes[0].semilogy(list(FAMILIES[name][1]), dimensions[name], "o-", color=f"C{k}", label=name)
    axes[1].loglog(dimensions[name], seconds[name], "o-", color=f"C{k}",
                   label=f"{name}, zolva")
    recorded = PENNYLANE_SECONDS.get(name, {})
    if recorded:
        dims = [FAMILIES[name][2](n) for n in recorded]
        axes[1].loglog(dims, list(recorded.values()), "s", color=f"C{k}", mfc="none",
                       ms=9, label=f"{name}, PennyLane (recorded)")
axes[0].set_xlabel("qubits n")
axes[0].set_ylabel("DLA dimension")
axes[0].legend()
axes[1].set_xlabel("DLA dimension")
axes[1].set_ylabel("seconds per closure")
axes[1].legend(fontsize="small")
plt.show()
