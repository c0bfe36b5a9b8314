"""Inputs of the benchmark cases, shared by run.py and the memory probe."""

import numpy as np

import zolva
from zolva import tensors

TABLE_FUNCTIONS = ("get_structure_constants", "get_d_coefficients")
BASES = {"gellmann": zolva.gen_gellmann, "sylvester": zolva.gen_sylvester}
# The fixed interface's lists by kind and size: d, or the number of qubits for "pauli".
FIXED_BASES = {**BASES, "pauli": lambda n_qubits: list(tensors.pauli_words(n_qubits))}
TENSOR_FUNCTIONS = ("structure_constants", "anticommutator_constants")
OPERATION_D = 16
SEED = 2024


def basis(kind, size):
    return FIXED_BASES[kind](size)


def random_su(d, seed=SEED):
    """A random dense basis of su(d), Hermitian, neither orthogonal nor normalised, yet well
    conditioned: the Gell-Mann matrices turned by a random unitary U (U λ U†: every entry
    non-zero), then recombined by I + 0.2 G / √n with G a Gaussian n x n matrix. (Plain
    Gaussian matrices have condition numbers in the thousands at n = 255, too many for the
    default cut-off of zolva.tensors.)"""
    rng = np.random.default_rng(seed)
    q, r = np.linalg.qr(rng.standard_normal((d, d)) + 1j * rng.standard_normal((d, d)))
    u = q * (np.diagonal(r) / np.abs(np.diagonal(r)))
    turned = u @ tensors.gellmann(d) @ u.conj().T
    n = len(turned)
    mixing = np.eye(n) + 0.2 * rng.standard_normal((n, n)) / np.sqrt(n)
    return np.einsum("ab,bij->aij", mixing, turned)


def stacked_basis(kind, size):
    """The (n, d, d) stack zolva.tensors takes: Hermitian Gell-Mann matrices, Pauli words
    (size = qubits), the clock-and-shift matrices or a random basis of su(size)."""
    if kind == "gellmann":
        return tensors.gellmann(size)
    if kind == "pauli":
        return tensors.pauli_words(size)
    if kind == "sylvester":
        return np.stack(zolva.gen_sylvester(size))
    if kind == "random":
        return random_su(size)
    raise ValueError(kind)


def size_label(kind, size):
    """su(d), or n qubits for Pauli words."""
    return f"{size} qubits" if kind == "pauli" else f"su({size})"


def random_column(n, rng):
    """A dense (n, 1) column of complex coefficients, real and imaginary parts N(0, 1)."""
    return rng.standard_normal((n, 1)) + 1j * rng.standard_normal((n, 1))


def operation_inputs():
    """Gell-Mann basis of su(16), its two tables and two dense random columns."""
    generators = zolva.gen_gellmann(OPERATION_D)
    rng = np.random.default_rng(SEED)
    l_a = random_column(len(generators), rng)
    l_b = random_column(len(generators), rng)
    return {
        "basis": generators,
        "f_table": zolva.get_structure_constants(generators),
        "d_table": zolva.get_d_coefficients(generators),
        "l_a": l_a,
        "l_b": l_b,
    }


def operation_call(name, inputs):
    """The zolva call of one algebra operation, as a function of no arguments."""
    l_a, l_b = inputs["l_a"], inputs["l_b"]
    if name == "su_commutator":
        return lambda: zolva.su_commutator(l_a, l_b, inputs["f_table"], inputs["basis"])
    if name == "cross":
        return lambda: zolva.cross(l_a, l_b, inputs["f_table"])
    if name == "dot":
        return lambda: zolva.dot(l_a, l_b, inputs["d_table"])
    raise ValueError(name)
