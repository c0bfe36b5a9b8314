"""Calls of every function, succeeding and failing in every way, and the measurement of what
repeating one of them leaves behind: changed reference counts of its inputs, Python objects
that were never freed, resident memory that keeps growing.

Shared by tests/test_leaks.py (short runs) and scripts/leak_check.py (long runs)."""

import contextlib
import ctypes
import dataclasses
import fractions
import gc
import itertools
import os
import signal
import sys
import threading
import time
import warnings
from typing import Callable, Optional

import numpy as np

import zolva
from zolva import pauli, tensors

PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


# ---------------------------------------------------------------------------------------
# Inputs


class Number:
    """A user object that converts to an index, a float and a complex number."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return int(self.value)

    def __float__(self):
        return float(self.value)

    def __complex__(self):
        return complex(self.value)


class Interrupting:
    """Every conversion raises KeyboardInterrupt, as when Ctrl-C lands in a callback."""

    def __index__(self):
        raise KeyboardInterrupt

    def __float__(self):
        raise KeyboardInterrupt

    def __complex__(self):
        raise KeyboardInterrupt


class InterruptedSequence:
    """A sequence whose iteration yields its arrays, then raises KeyboardInterrupt."""

    def __init__(self, arrays):
        self.arrays = arrays

    def __len__(self):
        return len(self.arrays) + 1

    def __getitem__(self, index):
        return self.arrays[index]

    def __iter__(self):
        yield from self.arrays
        raise KeyboardInterrupt


class UnsizedSequence:
    """A sequence whose __len__ raises the exception named `error`; it iterates by
    __getitem__. (The name, not the class: a shared class's refcount is not ours to watch.)"""

    def __init__(self, arrays, error="ValueError"):
        self.arrays = arrays
        self.error = error

    def __len__(self):
        raise {"ValueError": ValueError, "KeyboardInterrupt": KeyboardInterrupt}[self.error]

    def __getitem__(self, index):
        return self.arrays[index]


class Dict(dict):
    pass


class Tuple(tuple):
    pass


HELPER_TYPES = (Number, Interrupting, InterruptedSequence, UnsizedSequence)


def values(shape, seed=1):
    """Distinct non-zero complex128 entries, C-contiguous and writeable."""
    k = np.arange(seed, seed + int(np.prod(shape)), dtype=np.float64)
    return (k + 1j * (0.5 - k / 7)).reshape(shape)


def random_stack(shape, seed=1):
    """Random complex entries: a dense, linearly independent stack of matrices."""
    rng = np.random.default_rng(seed)
    return rng.standard_normal(shape) + 1j * rng.standard_normal(shape)


def read_only(array):
    array.flags.writeable = False
    return array


def gellmann(d):
    """The generalized Gell-Mann matrices of su(d), written out with NumPy."""
    def unit(r, c):
        m = np.zeros((d, d), dtype=np.complex128)
        m[r, c] = 1
        return m

    basis = []
    for r in range(d):
        for c in range(r + 1, d):
            basis.append(unit(r, c) + unit(c, r))
            basis.append(-1j * (unit(r, c) - unit(c, r)))
    for n in range(1, d):
        diagonal = [1.0] * n + [-float(n)] + [0.0] * (d - n - 1)
        basis.append(np.sqrt(2 / (n * (n + 1))) * np.diag(diagonal).astype(np.complex128))
    return basis


def pair_table(size):
    """A pair-form dict over `size` generators; every entry new objects, every k < size."""
    return {(i, j): ((i + 2 * j) % size, complex(i - j, 0.25 * (i + j + 1)))
            for i in range(size) for j in range(size) if i != j}


def triple_table(size):
    return {(i, j, (i * j) % size): complex(0.5 * i, j - 1)
            for i in range(size) for j in range(size)}


def huge_read_only():
    """2**58 elements without storage: one element broadcast, read-only."""
    return np.broadcast_to(np.complex128(1 - 2j), (2**29, 2**29))


def huge_writeable():
    return np.lib.stride_tricks.as_strided(np.zeros(1, dtype=np.complex128), (2**29, 2**29),
                                           (0, 0))


# ---------------------------------------------------------------------------------------
# The table


@dataclasses.dataclass(frozen=True)
class Call:
    function: Callable
    args: tuple = ()
    kwargs: dict = dataclasses.field(default_factory=dict)

    def __call__(self):
        return self.function(*self.args, **self.kwargs)


@dataclasses.dataclass(frozen=True)
class Case:
    id: str
    make: Callable[[], Call]  # fresh inputs on every call
    raises: Optional[str] = None  # exact type name of the exception, None on success
    match: str = ""  # a piece of its message, so the case takes the intended path
    weight: int = 1  # one call of the case costs as much as this many calls of the others
    warmup: int = 0  # the warm-up calls it needs at least, whatever its weight

    @property
    def function(self):
        return self.id.split("-", 1)[0]


GENERATORS = {
    "gen_sylvester": (zolva.gen_sylvester, "gen_sylvester_py()", "d", 6),
    "gen_gellmann": (zolva.gen_gellmann, "gen_gellmann_py()", "d", 6),
    "gen_su2": (zolva.gen_su2, "gen_su_py()", "j", 7.5),
    "gen_sl2": (zolva.gen_sl2, "gen_sl_py()", "j", 7.5),
}
ANALYSES = {
    "get_structure_constants": (zolva.get_structure_constants, "get_structure_constants_py()"),
    "get_d_coefficients": (zolva.get_d_coefficients, "get_d_coefficients_py()"),
}

# 32 x 32 coefficient arrays: every copy or result that leaked would be 16 KiB per call.
SIDE = 32
BASIS_SIZE = 15  # gellmann(4)


def good_arguments(name, table_size=BASIS_SIZE):
    """Arguments with which `name` succeeds, by parameter name; the tables of the operations
    have all entries over `table_size` generators."""
    if name in GENERATORS:
        _, _, parameter, value = GENERATORS[name]
        return {parameter: value}
    if name in ANALYSES:
        return {"basis": gellmann(4)}
    arguments = {"l_a": values((SIDE, SIDE)), "l_b": values((SIDE, SIDE), seed=5)}
    if name == "dot":
        arguments["f_ijk"] = triple_table(table_size)
    else:
        arguments["f_ijk"] = pair_table(table_size)
    if name == "su_commutator":
        arguments["basis"] = gellmann(4)
    return arguments


# The array and word interfaces, whose exceptions are ordinary ones: their functions by
# their dotted names, which head their case ids.
TENSORS = {f"tensors.{name}": getattr(tensors, name) for name in tensors.__all__}
TENSORS.update({f"pauli.{name}": getattr(pauli, name) for name in pauli.__all__})

FUNCTIONS = {
    **{name: (row[0], row[1]) for name, row in GENERATORS.items()},
    **ANALYSES,
    "su_commutator": (zolva.su_commutator, "su_commutator_py()"),
    "cross": (zolva.cross, "cross_py()"),
    "dot": (zolva.dot, "dot_py()"),
    **{name: (function, name.split(".")[1] + "()") for name, function in TENSORS.items()},
}


def positional(name, table_size=4, **replace):
    """A call of `name` by position with good arguments, some replaced; failing calls read
    small tables, to keep them quick."""
    arguments = good_arguments(name, table_size)
    for parameter, value in replace.items():
        assert parameter in arguments, parameter
        arguments[parameter] = value
    return Call(FUNCTIONS[name][0], tuple(arguments.values()))


PARSER_LABELS = ("missing-argument", "extra-positional", "unknown-keyword", "given-twice")


def parser_cases(name):
    function, internal = FUNCTIONS[name]
    parameters = list(good_arguments(name))
    first, last = parameters[0], parameters[-1]

    def missing():
        arguments = good_arguments(name)
        del arguments[last]
        return Call(function, kwargs=arguments)

    def extra():
        return Call(function, tuple(good_arguments(name).values()) + (values((2, 2)),))

    def unknown():
        return Call(function, kwargs={**good_arguments(name), "extra": [values((2, 2))]})

    def twice():
        arguments = good_arguments(name)
        return Call(function, tuple(arguments.values()), {first: arguments[first]})

    return [
        Case(f"{name}-{label}", make, "TypeError", f"{internal} {text}")
        for label, make, text in zip(PARSER_LABELS, (missing, extra, unknown, twice), (
            f"missing required positional argument: {last}",
            "takes at most ",
            "got an unexpected keyword argument: extra",
            f"got multiple values for argument: {first}",
        ))
    ]


def generator_cases():
    S, G = zolva.gen_sylvester, zolva.gen_gellmann
    U, L = zolva.gen_su2, zolva.gen_sl2
    return [
        Case("gen_sylvester-ok", lambda: Call(S, (6,))),
        Case("gen_sylvester-ok-numpy-scalar-keyword", lambda: Call(S, kwargs={"d": np.uint8(6)})),
        Case("gen_sylvester-float-d", lambda: Call(S, (3.0,)), "TypeError", "argument 'd': "),
        Case("gen_sylvester-str-d", lambda: Call(S, ("3",)), "TypeError", "argument 'd': "),
        Case("gen_sylvester-negative-d", lambda: Call(S, (-1,)), "OverflowError"),
        Case("gen_sylvester-d-2-pow-64", lambda: Call(S, (2**64,)), "OverflowError"),
        Case("gen_sylvester-d-0-internal", lambda: Call(S, (0,)), "InternalError"),
        Case("gen_sylvester-d-10k-memory", lambda: Call(S, (10**4,)), "MemoryError"),
        Case("gen_sylvester-index-interrupts", lambda: Call(S, (Interrupting(),)),
             "KeyboardInterrupt"),
        Case("gen_gellmann-ok", lambda: Call(G, (6,))),
        Case("gen_gellmann-ok-index-object", lambda: Call(G, (Number(5),))),
        Case("gen_gellmann-none-d", lambda: Call(G, (None,)), "TypeError", "argument 'd': "),
        Case("gen_gellmann-negative-d", lambda: Call(G, (-3,)), "OverflowError"),
        Case("gen_gellmann-d-2-pow-33-internal", lambda: Call(G, (2**33,)), "InternalError",
             "size overflow"),
        Case("gen_gellmann-d-10k-memory", lambda: Call(G, (10**4,)), "MemoryError"),
        Case("gen_gellmann-index-interrupts", lambda: Call(G, (Interrupting(),)),
             "KeyboardInterrupt"),
        Case("gen_su2-ok", lambda: Call(U, (7.5,))),
        Case("gen_su2-ok-float-object-keyword", lambda: Call(U, kwargs={"j": Number(3)})),
        Case("gen_su2-str-j", lambda: Call(U, ("1",)), "TypeError", "argument 'j': "),
        Case("gen_su2-complex-j", lambda: Call(U, (1j,)), "TypeError", "argument 'j': "),
        Case("gen_su2-j-10-pow-400", lambda: Call(U, (10**400,)), "OverflowError"),
        Case("gen_su2-negative-j-internal", lambda: Call(U, (-1.0,)), "InternalError"),
        Case("gen_su2-j-1e5-memory", lambda: Call(U, (1e5,)), "MemoryError"),
        Case("gen_su2-float-interrupts", lambda: Call(U, (Interrupting(),)), "KeyboardInterrupt"),
        Case("gen_sl2-ok", lambda: Call(L, (7.5,))),
        Case("gen_sl2-none-j", lambda: Call(L, (None,)), "TypeError", "argument 'j': "),
        Case("gen_sl2-j-1e300-internal", lambda: Call(L, (1e300,)), "InternalError",
             "size overflow"),
        Case("gen_sl2-j-1e5-memory", lambda: Call(L, (1e5,)), "MemoryError"),
        Case("gen_sl2-float-interrupts", lambda: Call(L, (Interrupting(),)), "KeyboardInterrupt"),
    ]


def analysis_cases(name):
    function = FUNCTIONS[name][0]

    def on(make_basis):
        return lambda: Call(function, (make_basis(),))

    mismatch = "argument 'basis': Shape Mismatch:\n from=(dim={}, dtype={}),"
    return [
        Case(f"{name}-ok", on(lambda: gellmann(4))),
        Case(f"{name}-ok-tuple-one-read-only",
             on(lambda: tuple(gellmann(3)[:-1]) + (read_only(gellmann(3)[-1]),))),
        Case(f"{name}-ok-3d-array", on(lambda: np.array(gellmann(3)))),
        Case(f"{name}-ok-length-error-is-ignored", on(lambda: UnsizedSequence(gellmann(3)))),
        Case(f"{name}-length-interrupts",
             on(lambda: UnsizedSequence(gellmann(3), "KeyboardInterrupt")), "KeyboardInterrupt"),
        Case(f"{name}-dict-basis", on(lambda: {0: values((2, 2))}), "TypeError",
             "argument 'basis': 'dict' object cannot be converted to 'Sequence'"),
        Case(f"{name}-list-item", on(lambda: [values((2, 2)), [[1, 0], [0, 1]]]), "TypeError",
             "argument 'basis': 'list' object cannot be converted to '"),
        Case(f"{name}-float64-item", on(lambda: [values((2, 2)), np.eye(2), values((2, 2), 9)]),
             "TypeError", mismatch.format(2, "Float64")),
        Case(f"{name}-1d-item", on(lambda: [values((2, 2)), values((4,))]), "TypeError",
             mismatch.format(1, "Complex64")),
        Case(f"{name}-2d-array-basis", on(lambda: values((3, 3))), "TypeError",
             mismatch.format(1, "Complex64")),
        Case(f"{name}-iteration-interrupts", on(lambda: InterruptedSequence(gellmann(3)[:2])),
             "KeyboardInterrupt"),
        Case(f"{name}-empty-basis-internal", on(lambda: []), "InternalError"),
        Case(f"{name}-mixed-shapes-internal",
             on(lambda: gellmann(2) + [read_only(gellmann(3)[0])]), "InternalError"),
        Case(f"{name}-column-major-internal",
             on(lambda: [np.asfortranarray(m) for m in gellmann(3)]), "InternalError",
             "column-major"),
        Case(f"{name}-huge-item-memory", on(lambda: [values((2, 2)), huge_writeable()]),
             "MemoryError"),
    ]


def operation_cases(name):
    width = 3 if name == "dot" else 2
    key = (0, 1, 2)[:width]
    prefix = "argument 'f_ijk': "

    def entry(coefficient):
        """A dict value that holds `coefficient`."""
        return coefficient if name == "dot" else (2, coefficient)

    def replacing(**factories):
        """Good arguments, the named ones made by the given factories."""
        return lambda: positional(name, **{key: make() for key, make in factories.items()})

    cases = [
        Case(f"{name}-ok", lambda: positional(name, BASIS_SIZE)),
        Case(f"{name}-l_a-list", replacing(l_a=lambda: [[1j, 0], [0, 1j]]), "TypeError",
             "argument 'l_a': 'list' object cannot be converted to '"),
        Case(f"{name}-l_b-float64-after-read-only-l_a",
             replacing(l_a=lambda: read_only(values((4, 4))), l_b=lambda: np.eye(4)),
             "TypeError", "argument 'l_b': Shape Mismatch:\n from=(dim=2, dtype=Float64)"),
        Case(f"{name}-l_b-float16", replacing(l_b=lambda: np.ones((2, 2), dtype=np.float16)),
             "TypeError", "argument 'l_b': Shape Mismatch:\n from=(dim=2, dtype=Unknown)"),
        Case(f"{name}-f_ijk-list", replacing(f_ijk=lambda: [(key, entry(1.5j))]), "TypeError",
             prefix + "'list' object cannot be converted to 'PyDict'"),
        Case(f"{name}-key-int", replacing(f_ijk=lambda: {key: entry(1.5j), 0: entry(1.5j)}),
             "TypeError", prefix + "'int' object cannot be converted to 'PyTuple'"),
        Case(f"{name}-key-too-long",
             replacing(f_ijk=lambda: {key: entry(1.5j), key + (0,): entry(1.5j)}), "ValueError",
             f"Expected tuple of length {width}, but got tuple of length {width + 1}."),
        Case(f"{name}-key-item-float",
             replacing(f_ijk=lambda: {key: entry(1.5j), (1.0,) + key[1:]: entry(1.5j)}),
             "TypeError", prefix),
        Case(f"{name}-key-item-negative", replacing(f_ijk=lambda: {(-1,) + key[1:]: entry(1.5j)}),
             "OverflowError"),
        Case(f"{name}-key-item-2-pow-64",
             replacing(f_ijk=lambda: {key[:-1] + (2**64,): entry(1.5j)}), "OverflowError"),
        Case(f"{name}-key-item-interrupts",
             replacing(f_ijk=lambda: {key: entry(1.5j), (Interrupting(),) + key[1:]: entry(1j)}),
             "KeyboardInterrupt"),
        Case(f"{name}-coefficient-str",
             replacing(f_ijk=lambda: {key: entry(1.5j), key[::-1]: entry("1j")}), "TypeError",
             prefix),
        Case(f"{name}-coefficient-interrupts-read-only-l_b",
             replacing(f_ijk=lambda: {key: entry(Interrupting())},
                       l_b=lambda: read_only(values((SIDE, SIDE), seed=5))),
             "KeyboardInterrupt"),
        Case(f"{name}-huge-l_a-memory", replacing(l_a=huge_read_only), "MemoryError"),
        Case(f"{name}-huge-writeable-l_b-memory", replacing(l_b=huge_writeable), "MemoryError"),
    ]
    if name == "dot":
        return cases + [
            Case("dot-pair-table", replacing(f_ijk=lambda: pair_table(3)), "ValueError",
                 "Expected tuple of length 3, but got tuple of length 2."),
        ]
    return cases + [
        Case(f"{name}-value-bare-complex", replacing(f_ijk=lambda: {key: 2j}), "TypeError",
             prefix + "'complex' object cannot be converted to 'PyTuple'"),
        Case(f"{name}-value-too-short", replacing(f_ijk=lambda: {key: (2,)}), "ValueError",
             "Expected tuple of length 2, but got tuple of length 1."),
        Case(f"{name}-target-interrupts", replacing(f_ijk=lambda: {key: (Interrupting(), 1j)}),
             "KeyboardInterrupt"),
        Case(f"{name}-triple-table", replacing(f_ijk=lambda: triple_table(3)), "ValueError",
             "Expected tuple of length 2, but got tuple of length 3."),
    ]


def same_array_twice(function, table):
    """One array as both l_a and l_b, every argument by keyword in another order, a dict
    subclass with tuple-subclass keys and values, user index and number objects, and
    indices past the arrays (such entries are converted, then contribute nothing)."""
    a = values((SIDE, SIDE))
    return Call(function, kwargs={"f_ijk": Dict(table), "l_b": a, "l_a": a})


def special_cases():
    def commutator_with(make_basis):
        return lambda: positional("su_commutator", basis=make_basis())

    return [
        Case("cross-ok-same-array-twice-by-keyword", lambda: same_array_twice(zolva.cross, {
            Tuple((np.int64(0), True)): Tuple((Number(2), Number(0.5 - 1j))),
            (2**40, 1): (3, 1j), (1, 2): (2**63, 2.0)})),
        Case("dot-ok-same-array-twice-by-keyword", lambda: same_array_twice(zolva.dot, {
            Tuple((np.int64(0), True, 2)): Number(-1.0),
            (2**40, 1, 0): 1j, (1, 2, 2**63): 2.0})),
        Case("su_commutator-basis-dict", commutator_with(lambda: {0: values((2, 2))}),
             "TypeError", "argument 'basis': 'dict' object cannot be converted to 'Sequence'"),
        Case("su_commutator-basis-interrupts",
             commutator_with(lambda: InterruptedSequence(gellmann(4))), "KeyboardInterrupt"),
        Case("su_commutator-target-beyond-basis-internal", commutator_with(lambda: gellmann(4)[:3]),
             "InternalError", "index out of range"),
        Case("su_commutator-empty-basis-internal", commutator_with(lambda: []), "InternalError"),
        Case("su_commutator-mixed-shapes-internal",
             commutator_with(lambda: gellmann(4)[:2] + [values((3, 3))] + gellmann(4)[3:]),
             "InternalError", "shape mismatch"),
        Case("su_commutator-huge-basis-item-memory",
             commutator_with(lambda: gellmann(4)[:-1] + [huge_read_only()]), "MemoryError"),
    ]


def tensors_cases():
    """Every outcome of each function of zolva.tensors: ordinary exceptions only."""
    G, P, J, W = tensors.gellmann, tensors.pauli_words, tensors.spin, tensors.weyl
    SC, AC = tensors.structure_constants, tensors.anticommutator_constants
    E = tensors.expand

    def parser(name, function, parameter, good):
        """CPython's own parser: its messages differ between versions, the type does not."""
        return [Case(f"{name}-{label}", make, "TypeError") for label, make in zip(PARSER_LABELS, (
            lambda: Call(function),
            lambda: Call(function, (good(), good())),
            lambda: Call(function, kwargs={parameter: good(), "extra": [values((2, 2))]}),
            lambda: Call(function, (good(),), {parameter: good()}),
        ))]

    cases = (parser("tensors.gellmann", G, "d", lambda: 6)
             + parser("tensors.pauli_words", P, "n_qubits", lambda: 3)
             + parser("tensors.spin", J, "j", lambda: 7.5)
             + parser("tensors.weyl", W, "d", lambda: 6)
             + parser("tensors.structure_constants", SC, "basis", lambda: gellmann(3))
             + parser("tensors.anticommutator_constants", AC, "basis", lambda: gellmann(3)))
    # Two parameters: the parser's cases of expand, written out.
    cases += [Case(f"tensors.expand-{label}", make, "TypeError") for label, make in zip(
        PARSER_LABELS, (
            lambda: Call(E, (values((3, 3)),)),
            lambda: Call(E, (values((3, 3)), gellmann(3), 1e-8)),
            lambda: Call(E, (values((3, 3)), gellmann(3)), {"extra": [values((2, 2))]}),
            lambda: Call(E, (values((3, 3)), gellmann(3)), {"basis": gellmann(3)}),
        ))]
    cases += [
        Case("tensors.gellmann-ok", lambda: Call(G, (6,))),
        Case("tensors.gellmann-ok-index-object", lambda: Call(G, kwargs={"d": Number(5)})),
        Case("tensors.gellmann-float-d", lambda: Call(G, (3.0,)), "TypeError",
             "d must be an integer"),
        Case("tensors.gellmann-d-0", lambda: Call(G, (0,)), "ValueError", "d must be at least 1"),
        Case("tensors.gellmann-d-1e5-memory", lambda: Call(G, (10**5,)), "MemoryError"),
        Case("tensors.gellmann-index-interrupts", lambda: Call(G, (Interrupting(),)),
             "KeyboardInterrupt"),
        Case("tensors.pauli_words-ok", lambda: Call(P, (3,))),
        Case("tensors.pauli_words-str", lambda: Call(P, ("3",)), "TypeError", "n_qubits must be"),
        Case("tensors.pauli_words-negative", lambda: Call(P, (-1,)), "ValueError",
             "n_qubits must be at least 0"),
        Case("tensors.pauli_words-20-memory", lambda: Call(P, (20,)), "MemoryError"),
        Case("tensors.pauli_words-index-interrupts", lambda: Call(P, (Interrupting(),)),
             "KeyboardInterrupt"),
        Case("tensors.spin-ok", lambda: Call(J, (7.5,))),
        Case("tensors.spin-ok-fraction", lambda: Call(J, (fractions.Fraction(15, 2),))),
        Case("tensors.spin-str", lambda: Call(J, ("1",)), "TypeError", "j must be a real number"),
        Case("tensors.spin-third", lambda: Call(J, (fractions.Fraction(1, 3),)), "ValueError",
             "half-integer"),
        Case("tensors.spin-1e6-memory", lambda: Call(J, (1e6,)), "MemoryError"),
        Case("tensors.spin-index-interrupts", lambda: Call(J, (Interrupting(),)),
             "KeyboardInterrupt"),
        Case("tensors.weyl-ok", lambda: Call(W, (6,))),
        Case("tensors.weyl-ok-plain-index-object",
             lambda: Call(W, (Number(5),), {"phase": "plain"})),
        Case("tensors.weyl-phase-int", lambda: Call(W, (3,), {"phase": 1}), "TypeError",
             "phase must be a str"),
        Case("tensors.weyl-phase-unknown", lambda: Call(W, (3,), {"phase": "tilted"}),
             "ValueError", "phase must be 'symmetric' or 'plain'"),
        Case("tensors.weyl-d-1e5-memory", lambda: Call(W, (10**5,)), "MemoryError"),
        Case("tensors.weyl-index-interrupts", lambda: Call(W, (Interrupting(),)),
             "KeyboardInterrupt"),
    ]
    for name, function in [("tensors.structure_constants", SC),
                           ("tensors.anticommutator_constants", AC)]:
        def on(make_basis, function=function, **options):
            return lambda: Call(function, (make_basis(),), options)

        cases += [
            Case(f"{name}-ok", on(lambda: gellmann(4))),
            Case(f"{name}-ok-sparse-rows-read-only",
                 on(lambda: read_only(np.array(gellmann(4))), sparse=True, rows=(3, 11))),
            Case(f"{name}-ok-nested-lists", on(lambda: [m.tolist() for m in gellmann(2)])),
            Case(f"{name}-sparse-int", on(lambda: gellmann(3), sparse=1), "TypeError",
                 "sparse must be True or False"),
            Case(f"{name}-wrong-shape", on(lambda: values((3, 2, 4))), "ValueError",
                 "basis must have shape (n, d, d)"),
            Case(f"{name}-ragged", on(lambda: [values((2, 2)), values((3, 3))]), "ValueError"),
            Case(f"{name}-rows-reversed", on(lambda: gellmann(3), rows=(5, 2)), "ValueError",
                 "rows must satisfy"),
            Case(f"{name}-dependent", on(lambda: gellmann(3) + gellmann(3)[:1]), "ValueError",
                 "rank"),
            Case(f"{name}-not-closing", on(lambda: gellmann(3)[:2]), "ValueError",
                 "check_closure=False"),
            Case(f"{name}-huge-view-memory", on(huge_stack), "MemoryError"),
            Case(f"{name}-rows-interrupt", on(lambda: gellmann(3), rows=(Interrupting(), 2)),
                 "KeyboardInterrupt"),
            Case(f"{name}-iteration-interrupts", on(lambda: InterruptedSequence(gellmann(3))),
                 "KeyboardInterrupt"),
        ]

    def expand(make_matrices, make_basis=lambda: gellmann(3), **options):
        return lambda: Call(E, (make_matrices(), make_basis()), options)

    cases += [
        Case("tensors.expand-ok", expand(lambda: values((40, 3, 3)))),
        Case("tensors.expand-ok-one-read-only-dense-basis",
             expand(lambda: read_only(values((3, 3))), lambda: [m + np.eye(3) for m in gellmann(3)])),
        Case("tensors.expand-ok-projection", expand(lambda: values((5, 3, 3)),
                                                    lambda: gellmann(3)[:4], check_span=False)),
        Case("tensors.expand-rtol-str", expand(lambda: values((3, 3)), rtol="1"), "TypeError",
             "rtol must be a real number"),
        Case("tensors.expand-check_span-int", expand(lambda: values((3, 3)), check_span=1),
             "TypeError", "check_span must be True or False"),
        Case("tensors.expand-outside-span", expand(lambda: values((4, 3, 3)),
                                                   lambda: gellmann(3)[:4]),
             "ValueError", "matrices[0] lies outside the span"),
        Case("tensors.expand-other-side", expand(lambda: values((2, 2))), "ValueError",
             "matrices must have the side d = 3"),
        Case("tensors.expand-dependent", expand(lambda: values((3, 3)),
                                                lambda: gellmann(3) + gellmann(3)[:1]),
             "ValueError", "rank"),
        Case("tensors.expand-huge-matrices-memory", expand(huge_stack, lambda: gellmann(2)),
             "MemoryError"),
        Case("tensors.expand-rtol-interrupts", expand(lambda: values((3, 3)),
                                                      rtol=Interrupting()), "KeyboardInterrupt"),
        Case("tensors.expand-iteration-interrupts",
             expand(lambda: InterruptedSequence(gellmann(3))), "KeyboardInterrupt"),
    ]

    L = tensors.lie_closure
    cases += [Case(f"tensors.lie_closure-{label}", make, "TypeError") for label, make in zip(
        PARSER_LABELS, (
            lambda: Call(L),
            lambda: Call(L, (gellmann(2), 1e-8)),
            lambda: Call(L, (gellmann(2),), {"extra": [values((2, 2))]}),
            lambda: Call(L, (gellmann(2),), {"generators": gellmann(2)}),
        ))]

    def closure(make_generators, **options):
        return lambda: Call(L, (make_generators(),), options)

    cases += [
        Case("tensors.lie_closure-ok", closure(lambda: gellmann(3)[:2])),
        Case("tensors.lie_closure-ok-complex", closure(lambda: values((2, 3, 3)))),
        Case("tensors.lie_closure-ok-one-read-only", closure(lambda: read_only(values((3, 3))))),
        Case("tensors.lie_closure-max-dim", closure(lambda: gellmann(3)[:2], max_dim=2),
             "ValueError", "exceeds max_dim = 2"),
        Case("tensors.lie_closure-max-dim-float", closure(lambda: gellmann(3)[:2], max_dim=2.5),
             "TypeError"),
        Case("tensors.lie_closure-rtol-str", closure(lambda: gellmann(2), rtol="1"),
             "TypeError", "rtol must be a real number"),
        Case("tensors.lie_closure-shape", closure(lambda: values((2, 2, 3))), "ValueError",
             "generators must have shape"),
        Case("tensors.lie_closure-huge-memory", closure(huge_stack), "MemoryError"),
        Case("tensors.lie_closure-max-dim-interrupts",
             closure(lambda: gellmann(2), max_dim=Interrupting()), "KeyboardInterrupt"),
        Case("tensors.lie_closure-iteration-interrupts",
             closure(lambda: InterruptedSequence(gellmann(3))), "KeyboardInterrupt"),
    ]

    C = tensors.center
    cases += [Case(f"tensors.center-{label}", make, "TypeError") for label, make in zip(
        PARSER_LABELS, (
            lambda: Call(C),
            lambda: Call(C, (gellmann(2), gellmann(2))),
            lambda: Call(C, (gellmann(2),), {"extra": [values((2, 2))]}),
            lambda: Call(C, (gellmann(2),), {"basis": gellmann(2)}),
        ))]
    cases += [
        Case("tensors.center-ok", lambda: Call(C, (gellmann(3),))),
        Case("tensors.center-ok-read-only-with-identity",
             lambda: Call(C, (gellmann(2) + [read_only(values((2, 2)))],))),
        Case("tensors.center-dict", lambda: Call(C, ({"a": 1},)), "TypeError", "basis"),
        Case("tensors.center-shape", lambda: Call(C, (values((2, 2, 3)),)), "ValueError",
             "basis must have shape"),
        Case("tensors.center-huge-memory", lambda: Call(C, (huge_stack(),)), "MemoryError"),
        Case("tensors.center-iteration-interrupts",
             lambda: Call(C, (InterruptedSequence(gellmann(3)),)), "KeyboardInterrupt"),
    ]
    return cases


def pauli_cases():
    """Every outcome of each function of zolva.pauli: ordinary exceptions only."""
    words = ["XXI", "IYY", "ZIZ", "XYZ"]
    codes = lambda: np.array([[1, 1, 0], [0, 2, 2], [3, 0, 3]], dtype=np.int64)
    huge = lambda: np.broadcast_to(np.zeros(3, dtype=np.int16), (2**40, 3))  # 24 TiB as int64
    closed = lambda: pauli.lie_closure(["XXI", "IZZ", "ZII"])
    cases = []
    for name, parameter, good in [
            ("labels", "words", lambda: list(words)), ("codes", "words", codes),
            ("matrices", "words", codes), ("structure_constants", "words", closed),
            ("anticommutator_constants", "words", closed), ("lie_closure", "words", codes),
            ("expand", "matrices", lambda: values((8, 8)))]:
        function = getattr(pauli, name)
        cases += [Case(f"pauli.{name}-{label}", make, "TypeError") for label, make in zip(
            PARSER_LABELS, (
                lambda function=function: Call(function),
                lambda function=function, good=good: Call(function, (good(), good())),
                lambda function=function, good=good, parameter=parameter: Call(
                    function, kwargs={parameter: good(), "extra": [values((2, 2))]}),
                lambda function=function, good=good, parameter=parameter: Call(
                    function, (good(),), {parameter: good()}),
            ))]
    for name in ("multiply", "commutes"):
        function = getattr(pauli, name)
        cases += [Case(f"pauli.{name}-{label}", make, "TypeError") for label, make in zip(
            PARSER_LABELS, (
                lambda function=function: Call(function),
                lambda function=function: Call(function, ("XX", "YY", "ZZ")),
                lambda function=function: Call(function, ("XX", "YY"), {"c": [values((2, 2))]}),
                lambda function=function: Call(function, ("XX", "YY"), {"a": "ZZ"}),
            ))]
    L, C, M = pauli.labels, pauli.codes, pauli.matrices
    X, K = pauli.multiply, pauli.commutes
    SC, AC, LC, E = (pauli.structure_constants, pauli.anticommutator_constants,
                     pauli.lie_closure, pauli.expand)
    interrupted = lambda: InterruptedSequence([[1, 2, 3]])
    for name, function in [("labels", L), ("codes", C), ("matrices", M), ("lie_closure", LC)]:
        cases += [
            Case(f"pauli.{name}-ok-labels", lambda function=function: Call(function, (list(words),))),
            Case(f"pauli.{name}-ok-codes", lambda function=function: Call(function, (codes(),))),
            Case(f"pauli.{name}-ok-one-read-only", lambda function=function: Call(
                function, (read_only(codes()[0]),))),
            Case(f"pauli.{name}-float-codes", lambda function=function: Call(
                function, (np.ones((2, 3)),)), "TypeError", "words must be a str"),
            Case(f"pauli.{name}-bad-letter", lambda function=function: Call(
                function, (["XX", "XQ"],)), "ValueError", "words[1] has 'Q' at qubit 1"),
            Case(f"pauli.{name}-code-4", lambda function=function: Call(
                function, ([[0, 4]],)), "ValueError", "words[0] has code 4 at qubit 1"),
            Case(f"pauli.{name}-huge-memory", lambda function=function: Call(function, (huge(),)),
                 "MemoryError"),
            Case(f"pauli.{name}-iteration-interrupts", lambda function=function: Call(
                function, (interrupted(),)), "KeyboardInterrupt"),
        ]
    cases += [
        Case("pauli.matrices-30-qubits-memory", lambda: Call(M, ("X" * 30,)), "MemoryError",
             "need"),
        Case("pauli.lie_closure-max_dim", lambda: Call(LC, (list(words),), {"max_dim": 3}),
             "ValueError", "max_dim = 3"),
        Case("pauli.lie_closure-max_dim-str", lambda: Call(LC, (list(words),), {"max_dim": "3"}),
             "TypeError", "max_dim must be an integer"),
        Case("pauli.lie_closure-max_dim-interrupts",
             lambda: Call(LC, (list(words),), {"max_dim": Interrupting()}), "KeyboardInterrupt"),
    ]
    for name, function in [("multiply", X), ("commutes", K)]:
        cases += [
            Case(f"pauli.{name}-ok", lambda function=function: Call(function, (codes(), codes()))),
            Case(f"pauli.{name}-ok-broadcast", lambda function=function: Call(
                function, (list(words), read_only(codes()[1])))),
            Case(f"pauli.{name}-other-qubits", lambda function=function: Call(
                function, ("XX", codes())), "ValueError", "one number of qubits"),
            Case(f"pauli.{name}-float-b", lambda function=function: Call(
                function, ("XX", np.ones(2))), "TypeError", "b must be a str"),
            Case(f"pauli.{name}-huge-memory", lambda function=function: Call(
                function, (huge(), "XXX")), "MemoryError"),
            Case(f"pauli.{name}-iteration-interrupts", lambda function=function: Call(
                function, ("XXX", interrupted())), "KeyboardInterrupt"),
        ]
    cases.append(Case("pauli.commutes-ok-matrix", lambda: Call(K, (list(words),))))
    # Closed under commutators, and under products (with the identity).
    group = lambda: ["III", "XXI", "ZZI", "YYI"]
    for name, function, closed in [("structure_constants", SC, closed),
                                   ("anticommutator_constants", AC, group)]:
        cases += [
            Case(f"pauli.{name}-ok", lambda function=function, closed=closed: Call(
                function, (closed(),))),
            Case(f"pauli.{name}-ok-dense-rows", lambda function=function, closed=closed: Call(
                function, (closed(),), {"sparse": False, "rows": (1, 3)})),
            Case(f"pauli.{name}-ok-not-closed", lambda function=function: Call(
                function, (["XX", "ZZ", "XI"],), {"check_closure": False})),
            Case(f"pauli.{name}-not-closed", lambda function=function: Call(
                function, (["XX", "ZZ", "XI"],)), "ValueError", "pass check_closure=False"),
            Case(f"pauli.{name}-repeat", lambda function=function: Call(
                function, (["XX", "ZZ", "XX"],)), "ValueError", "words[2] repeats words[0]"),
            Case(f"pauli.{name}-sparse-int", lambda function=function, closed=closed: Call(
                function, (closed(),), {"sparse": 1}), "TypeError", "sparse must be True"),
            Case(f"pauli.{name}-rows-out", lambda function=function, closed=closed: Call(
                function, (closed(),), {"rows": (0, 99)}), "ValueError", "rows must satisfy"),
            Case(f"pauli.{name}-huge-memory", lambda function=function: Call(
                function, (huge(),)), "MemoryError"),
            Case(f"pauli.{name}-rows-interrupt", lambda function=function, closed=closed: Call(
                function, (closed(),), {"rows": (Interrupting(), 2)}), "KeyboardInterrupt"),
        ]
    cases += [
        Case("pauli.expand-ok", lambda: Call(E, (values((5, 8, 8)),))),
        Case("pauli.expand-ok-read-only-strided",
             lambda: Call(E, (read_only(values((8, 16)))[:, ::2],))),
        Case("pauli.expand-side-3", lambda: Call(E, (values((3, 3)),)), "ValueError",
             "power of 2"),
        Case("pauli.expand-str", lambda: Call(E, ("abc",)), "ValueError"),
        Case("pauli.expand-object", lambda: Call(E, (object(),)), "TypeError"),
        Case("pauli.expand-huge-memory", lambda: Call(E, (huge_stack(),)), "MemoryError"),
        Case("pauli.expand-iteration-interrupts",
             lambda: Call(E, (InterruptedSequence([values((2, 2))]),)), "KeyboardInterrupt"),
    ]
    return cases + qudit_cases()


def qudit_cases():
    """zolva.pauli on qudits (d >= 3): each function's successes and failures."""
    qutrits = lambda: np.array([[[1, 0], [0, 0]], [[0, 0], [1, 1]], [[-1, 4], [2, 0]]])
    closed = lambda: pauli.lie_closure([[[1, 0], [0, 0]], [[0, 0], [1, 1]]], d=3)
    everything = lambda: np.array([[[a], [b]] for a in range(3) for b in range(3)][1:])
    huge = lambda: np.broadcast_to(np.zeros((2, 3), dtype=np.int16), (2**40, 2, 3))
    third = {"d": 3}
    cases = []
    for name in ("codes", "matrices", "lie_closure", "commutes"):
        function = getattr(pauli, name)
        cases += [
            Case(f"pauli.{name}-ok-qudits", lambda function=function: Call(
                function, (qutrits(),), dict(third))),
            Case(f"pauli.{name}-qudits-float", lambda function=function: Call(
                function, (np.ones((2, 2, 3)),), dict(third)), "TypeError",
                 "integer exponents for d = 3"),
            Case(f"pauli.{name}-qudits-shape", lambda function=function: Call(
                function, (np.ones((2, 3, 3), dtype=int),), dict(third)), "ValueError",
                 "shape (m, 2, n) or (2, n)"),
            Case(f"pauli.{name}-qudits-huge-memory", lambda function=function: Call(
                function, (huge(),), dict(third)), "MemoryError"),
            Case(f"pauli.{name}-d-1", lambda function=function: Call(
                function, (qutrits(),), {"d": 1}), "ValueError", "d must be at least 2"),
            Case(f"pauli.{name}-d-interrupts", lambda function=function: Call(
                function, (qutrits(),), {"d": Interrupting()}), "KeyboardInterrupt"),
        ]
    cases += [
        Case("pauli.labels-qudits", lambda: Call(pauli.labels, (qutrits(),), dict(third)),
             "ValueError", "exist for d = 2 only"),
        Case("pauli.multiply-ok-qudits", lambda: Call(
            pauli.multiply, (qutrits(), read_only(qutrits()[0])), {"d": 4})),
        Case("pauli.multiply-qudits-other-sites", lambda: Call(
            pauli.multiply, (qutrits(), [[1], [2]]), dict(third)), "ValueError",
             "one number of qudits"),
        Case("pauli.structure_constants-ok-qudits", lambda: Call(
            pauli.structure_constants, (closed(),), {"d": 3, "sparse": False})),
        Case("pauli.structure_constants-qudits-not-closed", lambda: Call(
            pauli.structure_constants, (qutrits(),), dict(third)), "ValueError",
             "pass check_closure=False"),
        Case("pauli.anticommutator_constants-ok-qudits", lambda: Call(
            pauli.anticommutator_constants, (everything(),), dict(third))),
        Case("pauli.anticommutator_constants-qudits-repeat", lambda: Call(
            pauli.anticommutator_constants, ([[[1], [0]], [[4], [3]]],), dict(third)),
             "ValueError", "words[1] repeats words[0]"),
        Case("pauli.lie_closure-qudits-max_dim", lambda: Call(
            pauli.lie_closure, (qutrits(),), {"d": 3, "max_dim": 3}), "ValueError",
             "max_dim = 3"),
        Case("pauli.expand-ok-qudits", lambda: Call(pauli.expand, (values((4, 9, 9)),), dict(third))),
        Case("pauli.expand-ok-qudits-strided", lambda: Call(
            pauli.expand, (read_only(values((5, 10)))[:, ::2],), {"d": 5})),
        Case("pauli.expand-qudits-side", lambda: Call(pauli.expand, (values((8, 8)),), dict(third)),
             "ValueError", "power of d = 3"),
        Case("pauli.expand-d-str", lambda: Call(pauli.expand, (values((9, 9)),), {"d": "3"}),
             "TypeError", "d must be an integer"),
    ]
    return cases


# ---------------------------------------------------------------------------------------
# Threads, signals and fork: calls made from several threads at once, interrupted by a
# signal handler, or made while the process forks


class ThreadTeam:
    """Kept daemon threads that make a call at the same moment as the caller does; kept, so
    that a repeated case measures the calls and not the starting of threads."""

    def __init__(self, helpers):
        self.helpers = helpers
        self.begin = threading.Barrier(helpers + 1)
        self.end = threading.Barrier(helpers + 1)
        self.job = None
        self.outcomes = [None] * helpers  # the type of what each helper's job raised
        self.started = False

    def serve(self, position):
        while True:
            self.begin.wait()
            try:
                self.job()
            except BaseException as error:
                self.outcomes[position] = type(error)
                del error  # its traceback holds the call's arguments
            else:
                self.outcomes[position] = None
            self.end.wait()

    def run(self, job, helper_job=None):
        """Runs `job` on the caller's thread and `helper_job` (by default `job` too) on each
        helper, all at once; returns or raises what the caller's job did once every helper
        is done. The helpers' jobs must end as the caller's did (or, their own, return)."""
        if not self.started:
            for position in range(self.helpers):
                threading.Thread(target=self.serve, args=(position,), daemon=True).start()
            self.started = True
        self.job = helper_job or job
        own = None
        self.begin.wait()
        try:
            return job()
        except BaseException as error:
            own = type(error)
            raise
        finally:
            self.end.wait()
            self.job = None
            expected = None if helper_job else own
            if any(kind is not expected for kind in self.outcomes):
                raise AssertionError(f"the calls on the other threads ended with "
                                     f"{self.outcomes}, the caller's with {own}")


TEAM = ThreadTeam(3)


def on_four_threads(function):
    """`function`, called with the same arguments from four threads at once."""
    return lambda *args, **kwargs: TEAM.run(lambda: function(*args, **kwargs))


class SignalStop(Exception):
    """What the signal handler of an interrupted case raises instead of KeyboardInterrupt."""


class TimerSignal:
    """A handler of SIGALRM that, while armed, raises or forks. It stays installed: a signal
    that arrives as the timer is stopped would otherwise find no Python handler."""

    def __init__(self):
        self.action = None
        self.installed = False
        self.forks = 0

    def handle(self, signum, frame):
        action = self.action
        if action == "fork":
            self.action = None
            self.forks += 1
            fork_and_reap()
        elif action is not None:
            raise action()

    def during(self, action, delay, function, *args, **kwargs):
        if not self.installed:
            signal.signal(signal.SIGALRM, self.handle)
            self.installed = True
        self.action = action
        try:
            signal.setitimer(signal.ITIMER_REAL, delay, delay)
            return function(*args, **kwargs)
        finally:
            self.action = None  # first: a plain store, before which no handler can run
            signal.setitimer(signal.ITIMER_REAL, 0)


TIMER = TimerSignal()


def fork_and_reap():
    """Forks; the child exits at once, the parent waits for it and checks its status."""
    with warnings.catch_warnings():
        # Python 3.12 warns of fork in a process with threads: the very case here.
        warnings.simplefilter("ignore", DeprecationWarning)
        child = os.fork()
    if child == 0:  # pragma: no cover - the child
        os._exit(0)
    _, status = os.waitpid(child, 0)
    assert status == 0, status


def interrupted(function, error=KeyboardInterrupt, delay=2e-4):
    """`function`, called while a timer's signal handler raises `error` every `delay`
    seconds: the call must end with it (a call that ends before is too short for the case)."""
    def call(*args, **kwargs):
        TIMER.during(error, delay, function, *args, **kwargs)
        raise AssertionError("the call ended before the signal handler ran")
    return call


def forked_by_signal_handler(function, delay=1e-3):
    """`function`, called while a signal handler, run by the call's own check for signals,
    forks: the parent's call must finish as usual."""
    def call(*args, **kwargs):
        forks = TIMER.forks
        result = TIMER.during("fork", delay, function, *args, **kwargs)
        if TIMER.forks == forks:
            raise AssertionError("the call ended before the signal handler ran")
        return result
    return call


def forked_by_another_thread(function, delay=3e-4):
    """`function`, called while another thread forks."""
    def fork_soon():
        time.sleep(delay)
        fork_and_reap()
    return lambda *args, **kwargs: TEAM.run(lambda: function(*args, **kwargs), fork_soon)


def process_event_cases():
    SC, AC, E = tensors.structure_constants, tensors.anticommutator_constants, tensors.expand
    FSC, FDC = zolva.get_structure_constants, zolva.get_d_coefficients

    def threads(function, *args, **kwargs):
        return lambda: Call(on_four_threads(function), args, kwargs)

    cases = [
        # Results of 8 MiB come from kept mappings, which the threads take and give back.
        Case("tensors.structure_constants-ok-four-threads-kept-mappings",
             lambda: Call(on_four_threads(SC), (gellmann(9),))),
        # Each call on the helper threads as well (sparse, monomial). The kept helpers grow
        # in number until they meet four such calls at once: a long warm-up.
        Case("tensors.structure_constants-ok-four-threads-helpers",
             lambda: Call(on_four_threads(SC), (tensors.pauli_words(4),), {"sparse": True}),
             weight=20, warmup=600),
        Case("tensors.anticommutator_constants-ok-four-threads-read-only",
             lambda: Call(on_four_threads(AC), (read_only(np.array(gellmann(4))),))),
        Case("tensors.expand-ok-four-threads", lambda: Call(on_four_threads(E), (
            values((40, 3, 3)), gellmann(3)))),
        Case("tensors.lie_closure-ok-four-threads",
             lambda: Call(on_four_threads(tensors.lie_closure), (gellmann(3)[:2],))),
        Case("tensors.center-ok-four-threads",
             lambda: Call(on_four_threads(tensors.center), (gellmann(3),))),
        Case("tensors.structure_constants-not-closing-four-threads",
             lambda: Call(on_four_threads(SC), (gellmann(3)[:2],)), "ValueError",
             "check_closure=False"),
        Case("tensors.expand-huge-matrices-memory-four-threads",
             lambda: Call(on_four_threads(E), (huge_stack(), gellmann(2))), "MemoryError"),
        Case("tensors.structure_constants-iteration-interrupts-four-threads",
             lambda: Call(on_four_threads(SC), (InterruptedSequence(gellmann(3)),)),
             "KeyboardInterrupt"),
        Case("get_structure_constants-ok-four-threads",
             lambda: Call(on_four_threads(FSC), (gellmann(4),))),
        Case("dot-ok-four-threads", lambda: Call(on_four_threads(zolva.dot), tuple(
            good_arguments("dot").values()))),
        Case("get_d_coefficients-column-major-internal-four-threads",
             lambda: Call(on_four_threads(FDC), ([np.asfortranarray(m) for m in gellmann(3)],)),
             "InternalError", "column-major"),

        # Interrupted inside the core, not in a conversion: the fixed interface looks for
        # signals between blocks, zolva.tensors every 10 ms, each time taking the GIL back.
        Case("get_structure_constants-signal-interrupts",
             lambda: Call(interrupted(FSC), (zolva.gen_sylvester(16),)), "KeyboardInterrupt",
             weight=5),
        Case("get_d_coefficients-signal-handler-raises",
             lambda: Call(interrupted(FDC, SignalStop), (zolva.gen_sylvester(16),)),
             "SignalStop", weight=5),
        # The helpers' allocator arenas settle only after some 100 interrupted calls (a
        # fresh interpreter grows by 15-30 MiB until then, then not at all): a long warm-up.
        Case("tensors.structure_constants-signal-interrupts-helpers",
             lambda: Call(interrupted(SC), (tensors.pauli_words(6),),
                          {"sparse": True, "rows": (0, 300)}), "KeyboardInterrupt", weight=20,
             warmup=200),
        Case("tensors.anticommutator_constants-signal-handler-raises-dense",
             lambda: Call(interrupted(AC, SignalStop), (random_stack((143, 12, 12)),),
                          {"check_closure": False}), "SignalStop", weight=20),

        # A fork while the call computes: in its parent the call goes on as if none had
        # happened; the child exits at once.
        Case("get_structure_constants-ok-signal-handler-forks",
             lambda: Call(forked_by_signal_handler(FSC), (zolva.gen_sylvester(12),)), weight=20),
        Case("tensors.structure_constants-ok-signal-handler-forks",
             lambda: Call(forked_by_signal_handler(SC), (tensors.pauli_words(6),),
                          {"sparse": True, "rows": (0, 200)}), weight=50),
        Case("tensors.structure_constants-ok-other-thread-forks",
             lambda: Call(forked_by_another_thread(SC), (tensors.pauli_words(4),),
                          {"sparse": True}), weight=20),
        Case("tensors.expand-ok-other-thread-forks",
             lambda: Call(forked_by_another_thread(E), (values((2000, 8, 8)), gellmann(8))),
             weight=20),
    ]
    return cases


def huge_stack():
    """2**57 entries of one element, read-only: no memory holds their copy."""
    return np.broadcast_to(np.complex128(1 - 2j), (2, 2**28, 2**28))


CASES = ([case for name in FUNCTIONS if name not in TENSORS for case in parser_cases(name)]
         + tensors_cases() + pauli_cases() + generator_cases()
         + [case for name in ANALYSES for case in analysis_cases(name)]
         + [case for name in ("su_commutator", "cross", "dot") for case in operation_cases(name)]
         + special_cases() + process_event_cases())
CASE_IDS = [case.id for case in CASES]
assert len(set(CASE_IDS)) == len(CASE_IDS), "case ids must be unique"
SUCCESS = {}
for _case in CASES:
    if _case.raises is None:
        SUCCESS.setdefault(_case.function, _case)


# ---------------------------------------------------------------------------------------
# Measuring


def shared(obj):
    """Objects the interpreter shares process-wide, whose counts other code moves."""
    kind = type(obj)
    return (obj is None or kind is bool or (kind is int and -5 <= obj <= 256)
            or (kind is tuple and not obj) or (kind is str and len(obj) <= 1))


def inputs_of(call):
    """Every object the caller handed over, with a name: the argument tuple and dict, and
    what they hold (items, keys, values, array bases, helper objects' fields), except the
    shared ones."""
    found = {}

    def visit(obj, path):
        if id(obj) in found or shared(obj):
            return
        found[id(obj)] = (obj, path)
        if isinstance(obj, (tuple, list)):
            for i, item in enumerate(tuple.__iter__(obj) if isinstance(obj, tuple)
                                     else list.__iter__(obj)):
                visit(item, f"{path}[{i}]")
        elif isinstance(obj, dict):
            for key, value in dict.items(obj):
                visit(key, f"{path} key {key!r}")
                visit(value, f"{path}[{key!r}]")
        elif isinstance(obj, np.ndarray):
            if obj.base is not None:
                visit(obj.base, f"{path}.base")
        elif isinstance(obj, HELPER_TYPES):
            for field, value in vars(obj).items():
                visit(value, f"{path}.{field}")

    visit(call.args, "args")
    visit(call.kwargs, "kwargs")
    return list(found.values())


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE_SIZE


@contextlib.contextmanager
def quiet_stderr():
    """The diagnostics of internal failures go to sys.stderr; a long run discards them."""
    with open(os.devnull, "w") as devnull, contextlib.redirect_stderr(devnull):
        yield


def first_outcome(case, call):
    """Runs the call once; returns the exception type to expect from then on (None on
    success), or raises AssertionError when the call does not end as the case says."""
    try:
        call()
    except BaseException as error:  # KeyboardInterrupt and InternalError are outcomes too
        kind = type(error)
        message = str(error)
        del error
        if kind.__name__ != case.raises or case.match not in message:
            raise AssertionError(f"{case.id}: expected {case.raises} with {case.match!r}, "
                                 f"got {kind.__name__}: {message!r}") from None
        if kind.__name__ == "InternalError":
            assert not issubclass(kind, Exception), kind.__mro__
        return kind
    if case.raises is not None:
        raise AssertionError(f"{case.id}: expected {case.raises}, the call succeeded")
    return None


def repeat(call, times, expected):
    function, args, kwargs = call.function, call.args, call.kwargs
    if expected is None:
        for _ in itertools.repeat(None, times):
            function(*args, **kwargs)
    else:
        for _ in itertools.repeat(None, times):
            try:
                function(*args, **kwargs)
            except expected:
                pass


@dataclasses.dataclass
class Measurement:
    case_id: str
    calls: int
    refcount_changes: dict  # input name -> change after warm-up and after the run
    block_growth: int  # Python memory blocks still allocated after the run
    rss_growth: int  # bytes

    def problems(self, block_bound, rss_bound):
        found = []
        if self.refcount_changes:
            found.append(f"reference counts changed: {self.refcount_changes}")
        if self.block_growth > block_bound:
            found.append(f"{self.block_growth} Python blocks more after {self.calls} calls")
        if self.rss_growth > rss_bound:
            found.append(f"resident memory grew by {self.rss_growth / 2**20:.1f} MiB "
                         f"over {self.calls} calls")
        return found


def release_free_memory():
    """Hands free heap memory back to the system, so that a leak cannot hide in pages an
    earlier, larger computation left resident."""
    try:
        ctypes.CDLL(None).malloc_trim(0)
    except (OSError, AttributeError):
        pass


def settled():
    # The collector is off while measuring, so every object made since the last look is
    # in the youngest generation: collecting it alone frees any cyclic garbage, cheaply.
    gc.collect(0)
    release_free_memory()
    return sys.getallocatedblocks(), rss_bytes()


@contextlib.contextmanager
def collector_paused():
    enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        if enabled:
            gc.enable()


def measure(case, warmup, calls):
    """Warms up with `warmup` calls, then makes `calls` more (a case of weight w a w-th of
    each); reference counts of every input are compared with those before the first call,
    Python blocks and resident memory with those after the warm-up."""
    warmup = max(1, warmup // case.weight, case.warmup)
    calls //= case.weight
    call = case.make()
    inputs = inputs_of(call)
    counts = [sys.getrefcount(obj) for obj, _ in inputs]

    def changes():
        return {path: sys.getrefcount(obj) - count
                for (obj, path), count in zip(inputs, counts) if sys.getrefcount(obj) != count}

    with quiet_stderr(), collector_paused():
        expected = first_outcome(case, call)
        repeat(call, warmup - 1, expected)
        after_warmup = changes()
        blocks, rss = settled()
        repeat(call, calls, expected)
        blocks_after, rss_after = settled()
        after_run = changes()
    refcount_changes = {path: (after_warmup.get(path, 0), after_run.get(path, 0))
                        for path in after_warmup.keys() | after_run.keys()}
    return Measurement(case.id, calls, refcount_changes, blocks_after - blocks, rss_after - rss)
