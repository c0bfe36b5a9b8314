"""Inputs of the benchmark cases, shared by run.py and the memory probe."""

import numpy as np

import zolva

TABLE_FUNCTIONS = ("get_structure_constants", "get_d_coefficients")
BASES = {"gellmann": zolva.gen_gellmann, "sylvester": zolva.gen_sylvester}
OPERATION_D = 16
SEED = 2024


def basis(kind, d):
    return BASES[kind](d)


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
