"""Slow, plain references for the tests of zolva.pauli: words as labels, their matrices
by Kronecker products, commutators by matrix products."""

import itertools

import numpy as np

FACTORS = {
    "I": np.eye(2, dtype=np.complex128),
    "X": np.array([[0, 1], [1, 0]], dtype=np.complex128),
    "Y": np.array([[0, -1j], [1j, 0]], dtype=np.complex128),
    "Z": np.array([[1, 0], [0, -1]], dtype=np.complex128),
}


def matrix(label):
    """The word's matrix, qubit 0 the first Kronecker factor."""
    out = np.eye(1, dtype=np.complex128)
    for c in label:
        out = np.kron(out, FACTORS[c])
    return out


def all_labels(n, identity=False):
    """Every word on n qubits in the order of tensors.pauli_words."""
    words = ["".join(t) for t in itertools.product("IXYZ", repeat=n)]
    return words if identity else words[1:]


def random_labels(rng, m, n):
    """m distinct random words on n qubits (the identity among them by chance)."""
    pool = all_labels(n, identity=True)
    return [pool[i] for i in rng.choice(len(pool), size=min(m, len(pool)), replace=False)]


def closure_by_matrices(labels):
    """Breadth-first closure over labels, each commutator found from the matrices."""
    n = len(labels[0])
    index = {w: i for i, w in enumerate(all_labels(n, identity=True))}
    mats = {w: matrix(w) for w in index}
    found = [w for w in dict.fromkeys(labels) if w != "I" * n]
    seen = set(found)
    i = 0
    while i < len(found):
        for g in found[: len(found)]:
            c = mats[found[i]] @ mats[g] - mats[g] @ mats[found[i]]
            if not c.any():
                continue
            for w, m in mats.items():
                if abs(np.vdot(m, c)) > 1e-9 and w not in seen:
                    seen.add(w)
                    found.append(w)
        i += 1
    return sorted(found, key=index.__getitem__)


def tfim(n):
    """Transverse-field Ising chain: Z_i Z_i+1 and X_i."""
    zz = [("I" * i + "ZZ").ljust(n, "I") for i in range(n - 1)]
    return zz + [("I" * i + "X").ljust(n, "I") for i in range(n)]


def xxz_words(n):
    """The XXZ chain as separate words X_i X_i+1, Y_i Y_i+1, Z_i Z_i+1."""
    return [("I" * i + p + p).ljust(n, "I") for i in range(n - 1) for p in "XYZ"]
