"""The peers zolva is measured against, PennyLane and QuTiP, with their conventions
translated to zolva's. They live in the benchmark venv that scripts/bench.sh makes
(.venv-bench); a section whose peer is not installed says so and is skipped."""

import importlib
import importlib.metadata

import numpy as np


def load(name):
    """The module, or None when it is not installed."""
    try:
        return importlib.import_module(name)
    except ImportError:
        return None


def versions():
    found = {}
    for name in ("pennylane", "qutip"):
        try:
            found[name] = importlib.metadata.version(name)
        except importlib.metadata.PackageNotFoundError:
            found[name] = None
    return found


# ---------------------------------------------------------------------------------------
# PennyLane: qml.structure_constants (pennylane.liealg), the adjoint representation
# f[γ, α, β] with [iG_α, iG_β] = Σ_γ f[γ, α, β] iG_γ, for an orthogonal basis by default.
# ---------------------------------------------------------------------------------------


def pennylane_dense(qml, stack):
    """The dense-matrix path: the Hermitian G as an (n, d, d) array."""
    return qml.structure_constants(stack, matrix=True)


def pennylane_pauli(qml, words):
    """The Pauli path: PauliWord objects."""
    return qml.structure_constants(words, pauli=True)


def pauli_word_objects(qml, n_qubits):
    """PennyLane's PauliWords in the order of zolva.tensors.pauli_words(n_qubits): labels
    over I < X < Y < Z in lexicographic order, qubit 0 the leftmost, identity left out."""
    words = []
    for index in range(1, 4 ** n_qubits):
        labels = {}
        for qubit in range(n_qubits):
            digit = (index >> (2 * (n_qubits - 1 - qubit))) & 3
            if digit:
                labels[qubit] = "XYZ"[digit - 1]
        words.append(qml.pauli.PauliWord(labels))
    return words


def as_zolva_constants(f):
    """zolva's C[α, β, γ], [G_α, G_β] = Σ_γ C[α, β, γ] G_γ: since [iG_α, iG_β] is
    −[G_α, G_β], C[α, β, γ] = −i f[γ, α, β]."""
    return -1j * np.transpose(np.asarray(f), (1, 2, 0))


# ---------------------------------------------------------------------------------------
# QuTiP: jmat(j) gives Jx, Jy, Jz as Qobj (sparse data), rows m = j, j − 1, …, −j.
# ---------------------------------------------------------------------------------------


def jmat_as(qutip, function, j):
    """What `function` returns for spin j, built from qutip.jmat as dense arrays."""
    jx, jy, jz = (m.full() for m in qutip.jmat(j))
    if function == "tensors.spin":
        return np.stack([jx, jy, jz])
    if function == "gen_su2":
        return [jz, jx, 1j * jy]
    if function == "gen_sl2":
        return [jz.real, (jx + 1j * jy).real, (jx - 1j * jy).real]
    raise ValueError(function)
