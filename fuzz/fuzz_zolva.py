"""Coverage-guided fuzzing of the zolva functions (the nine, zolva.tensors and zolva.pauli)
with hostile arguments.

Every input is turned into one call: a function, its arguments (odd Python objects, NumPy
arrays of any dtype, rank and layout, dicts with broken keys and values, objects whose
protocol methods raise or lie) and the way they are passed. After the call the oracle
holds the module to its contract:

- the call returns a result of the promised kind, or raises TypeError (whose text names
  the function or the argument), ValueError, OverflowError, MemoryError, zolva's
  InternalError (not an Exception), or an exception that the fuzzer's own objects raised
  and the module passed on unchanged; any other exception is a finding;
- every input array has its writeable flag and its contents as before the call, and no
  returned array shares memory with an input;
- input dicts and lists are unchanged, and the call keeps no reference to any argument.

Crashes, hangs and memory blow-ups are caught by atheris itself. Environment variables:
  ZOLVA_FUZZ_FINDINGS=path  append findings to `path` and go on instead of stopping;
  ZOLVA_FUZZ_VERBOSE=1      print each call before it is made (to reduce a crash input);
  ZOLVA_FUZZ_ONLY=a,b       call only the functions named (as in NAMES, say
                            tensors.lie_closure,tensors.center).
"""

import fractions
import operator
import os
import sys
import traceback
import types
import warnings

import atheris
import numpy as np

import zolva
from zolva import pauli, tensors

as_strided = np.lib.stride_tricks.as_strided

FUNCTIONS = {
    "gen_sylvester": ("d",),
    "gen_gellmann": ("d",),
    "gen_su2": ("j",),
    "gen_sl2": ("j",),
    "get_structure_constants": ("basis",),
    "get_d_coefficients": ("basis",),
    "su_commutator": ("l_a", "l_b", "f_ijk", "basis"),
    "cross": ("l_a", "l_b", "f_ijk"),
    "dot": ("l_a", "l_b", "f_ijk"),
}
# The array interface: a generator's one parameter, or the basis of an analysis, whose
# keyword-only options are drawn on their own.
TENSOR_FUNCTIONS = {
    "tensors.gellmann": ("d",),
    "tensors.pauli_words": ("n_qubits",),
    "tensors.spin": ("j",),
    "tensors.weyl": ("d",),
    "tensors.structure_constants": ("basis",),
    "tensors.anticommutator_constants": ("basis",),
    "tensors.expand": ("matrices", "basis"),
    "tensors.lie_closure": ("generators",),
    "tensors.center": ("basis",),
}
ANALYSIS_OPTIONS = ("sparse", "rows", "rtol", "check_closure")
# The keyword-only options of each function that has some.
TENSOR_OPTIONS = {
    "tensors.weyl": ("phase",),
    "tensors.structure_constants": ANALYSIS_OPTIONS,
    "tensors.anticommutator_constants": ANALYSIS_OPTIONS,
    "tensors.expand": ("rtol", "check_span"),
    "tensors.lie_closure": ("rtol", "max_dim"),
}
# The word interface: its words (and matrices), with keyword-only options of their own.
PAULI_FUNCTIONS = {
    "pauli.labels": ("words",),
    "pauli.codes": ("words",),
    "pauli.matrices": ("words",),
    "pauli.multiply": ("a", "b"),
    "pauli.commutes": ("a", "b"),
    "pauli.structure_constants": ("words",),
    "pauli.anticommutator_constants": ("words",),
    "pauli.lie_closure": ("words",),
    "pauli.expand": ("matrices",),
}
PAULI_CONSTANTS_OPTIONS = ("sparse", "rows", "check_closure", "d")
TENSOR_OPTIONS.update({name: ("d",) for name in PAULI_FUNCTIONS})
TENSOR_OPTIONS.update({
    "pauli.structure_constants": PAULI_CONSTANTS_OPTIONS,
    "pauli.anticommutator_constants": PAULI_CONSTANTS_OPTIONS,
    "pauli.lie_closure": ("max_dim", "d"),
})
TENSOR_FUNCTIONS.update(PAULI_FUNCTIONS)
NAMES = list(FUNCTIONS) + list(TENSOR_FUNCTIONS)
# The head of the argument-parser messages of each function.
INTERNAL_NAMES = {
    "gen_sylvester": "gen_sylvester_py()", "gen_gellmann": "gen_gellmann_py()",
    "gen_su2": "gen_su_py()", "gen_sl2": "gen_sl_py()",
    "get_structure_constants": "get_structure_constants_py()",
    "get_d_coefficients": "get_d_coefficients_py()", "su_commutator": "su_commutator_py()",
    "cross": "cross_py()", "dot": "dot_py()",
}

FINDINGS_PATH = os.environ.get("ZOLVA_FUZZ_FINDINGS")
VERBOSE = os.environ.get("ZOLVA_FUZZ_VERBOSE") == "1"

# Python 3.11 warns when __index__, __float__ or __complex__ return a strict subclass of
# their type, and NumPy when a complex scalar is read as a float; the harness does both on
# purpose.
warnings.simplefilter("ignore", DeprecationWarning)
warnings.simplefilter("ignore", np.exceptions.ComplexWarning)


class Planted(Exception):
    """Raised by the fuzzer's own objects; the module must hand it on unchanged."""


class PlantedTypeError(TypeError):
    """A TypeError subclass: only errors of type exactly TypeError get the argument prefix."""


class PlantedIndexError(IndexError):
    """Ends an iteration by __getitem__, or passes through from anywhere else."""


class PlantedStopIteration(StopIteration):
    """Ends an iteration by __getitem__, or passes through from anywhere else."""


# What a call may raise. Planted errors come from the caller's own objects and pass
# through, as every error of a type other than exactly TypeError does.
ALLOWED = (TypeError, ValueError, OverflowError, MemoryError, Planted, PlantedIndexError,
           PlantedStopIteration)


class IntSub(int):
    pass


class FloatSub(float):
    pass


class ComplexSub(complex):
    pass


class TupleSub(tuple):
    pass


class HashableList(list):
    """A list that can be a dict key, as a key written [i, j] would need."""

    __hash__ = object.__hash__


class DictSub(dict):
    """Lies about its contents to every Python-level reader; PyDict_Next sees the truth."""

    def __iter__(self):
        raise Planted("planted by DictSub.__iter__")

    def __len__(self):
        return 10**6

    def items(self):
        raise Planted("planted by DictSub.items")

    def keys(self):
        raise Planted("planted by DictSub.keys")


class ArraySub(np.ndarray):
    pass


NAN = float("nan")
INF = float("inf")
SPECIAL_FLOATS = [
    0.0, 1.0, -1.0, 0.5, -0.0, NAN, -NAN, INF, -INF, 1e-8, -1e-8, 1.0000000001e-8,
    5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -1.7976931348623157e308,
    1e16, 9007199254740993.0, 0.1, 1e-300, 1e300, 2.0**64, -2.0**63,
]
HUGE_INTS = [
    2**63 - 1, 2**63, 2**64 - 1, 2**64, 2**100, 10**400, -1, -2**63, -2**64, -10**400,
]
# Virtual shapes whose copy cannot fit in any memory, or that hold no element at all.
# NumPy itself refuses views of 2**63 bytes or more.
HUGE_SHAPES = [
    (2**29, 2**29), (2**40, 1), (1, 2**40), (2**21, 2**21), (2**58, 1), (3, 2**57),
    (0, 2**58), (2**58, 0), (2**35, 2), (2**26, 2**26),
]
# Up to 4096 elements, at most 256 rows, square ones small: copied for real, while the
# analysis of ten such matrices, and a result of su_commutator (as many rows and columns
# as its first basis matrix has rows), stay cheap.
WIDE_SHAPES = [(16, 16), (1, 4096), (256, 16), (2, 2048), (16, 256)]
ODD_DTYPES = [
    np.float64, np.complex64, np.float32, np.float16, np.longdouble, np.clongdouble,
    np.bool_, np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64,
    np.uint64, np.longlong, np.ulonglong, object, "U2", "S2", "V16", "M8[s]", "m8[s]",
    ">f8", "<c8", [("re", "<f8"), ("im", "<f8")],
]
ODD_KEYWORDS = ["x", "D", "J", "l_c", "f", "basis", "d", "j", "l_a", "", "é", "d ", "f_ijk\0"]


def reference_tables():
    """Bases made by the module and their tables: inputs that reach deep into the analysis."""
    bases = [
        zolva.gen_gellmann(2), zolva.gen_gellmann(3), zolva.gen_sylvester(2),
        zolva.gen_sylvester(3), zolva.gen_su2(0.5), zolva.gen_su2(1.0),
    ]
    return [(b, zolva.get_structure_constants(b), zolva.get_d_coefficients(b)) for b in bases]


REFERENCES = reference_tables()


class Hostile:
    """An object whose protocol methods, chosen per input, return odd values or raise.

    `plan` maps a method name to an action: ("value", v), ("raise", exception type),
    ("mutate", operation, v) or, for __iter__ and __getitem__, ("items", list, stop).
    """

    def __init__(self, plan, owner):
        self.plan = plan
        self.owner = owner

    def act(self, name, argument=None):
        action = self.plan[name]
        kind = action[0]
        if kind == "raise":
            raise action[1](f"planted by {name}")
        if kind == "mutate":
            self.owner.mutate(action[1])
            return action[2]
        if kind == "items":
            items, stop = action[1], action[2]
            if name == "__iter__":
                return iterate(items, stop)
            if argument >= len(items):
                raise PlantedIndexError(f"planted by __getitem__({argument})")
            if stop is not None and argument == stop[0]:
                raise stop[1]("planted by __getitem__")
            return items[argument]
        return action[1]

    def __repr__(self):
        return f"Hostile({describe(self.plan)})"


def iterate(items, stop):
    for position, item in enumerate(items):
        if stop is not None and position == stop[0]:
            if issubclass(stop[1], StopIteration):
                return  # raised inside a generator it would become a RuntimeError
            raise stop[1]("planted by __iter__")
        yield item


HOSTILE_METHODS = [
    "__index__", "__float__", "__complex__", "__len__", "__iter__", "__getitem__",
]
_hostile_classes = {}


def hostile_class(methods):
    """The Hostile subclass that defines exactly `methods`: presence alone changes which
    protocol the interpreter tries, so each combination gets its own (cached) class."""
    key = frozenset(methods)
    if key not in _hostile_classes:
        namespace = {}
        for name in methods:
            if name == "__getitem__":
                namespace[name] = lambda self, i: self.act("__getitem__", i)
            else:
                namespace[name] = (lambda n: lambda self: self.act(n))(name)
        _hostile_classes[key] = type("Hostile_" + "_".join(sorted(m.strip("_") for m in key)),
                                     (Hostile,), namespace)
    return _hostile_classes[key]


def describe(obj, depth=0):
    """A short, reproducible description of an argument, for findings and verbose mode."""
    if depth > 3:
        return "..."
    if isinstance(obj, np.ndarray):
        base = obj.base
        while isinstance(base, np.ndarray) and base.base is not None:
            base = base.base
        if obj.size > 10**6:
            values = "..."
        elif obj.dtype.kind in "biufc":
            values = np.array2string(obj.ravel()[:16])
        else:
            values = repr(obj.ravel()[:16].tolist())
        return (f"{type(obj).__name__}(dtype={obj.dtype.str!r}, shape={obj.shape}, "
                f"strides={obj.strides}, writeable={obj.flags.writeable}, "
                f"aligned={obj.flags.aligned}, values={values}, base={type(base).__name__})")
    if isinstance(obj, dict):
        items = ", ".join(f"{describe(k, depth + 1)}: {describe(v, depth + 1)}"
                          for k, v in list(dict.items(obj))[:24])
        return f"{type(obj).__name__}({{{items}}})"
    if isinstance(obj, (list, tuple)):
        inner = ", ".join(describe(x, depth + 1) for x in list(obj)[:24])
        return f"{type(obj).__name__}([{inner}])"
    if isinstance(obj, type):
        return obj.__name__
    return repr(obj)


class Input:
    """Builds the arguments of one call from the fuzz data and remembers what to check."""

    def __init__(self, data):
        self.fdp = atheris.FuzzedDataProvider(data)
        self.arrays = []  # every array handed to the call, with its writeable flag
        self.roots = []  # the arrays owning the memory of those, with their bytes
        self.watched = []  # objects whose reference counts the call must not change
        self.containers = []  # dicts and lists, with a snapshot of their items
        self.mutated = False  # a hostile object changed an argument during the call
        self.mutated_arrays = False  # ... and it was an array's flags or memory
        self.current_dict = None

    # Choices. When the data runs out every choice is 0, so option 0 is the ordinary one.
    def n(self, low, high):
        return self.fdp.ConsumeIntInRange(low, high)

    def pick(self, options):
        return options[self.n(0, len(options) - 1)]

    def rare(self, one_in):
        return self.n(0, one_in - 1) == one_in - 1

    def real(self):
        kind = self.n(0, 4)
        if kind == 0:
            return self.n(-4, 4) / 2
        if kind == 1:
            return self.pick(SPECIAL_FLOATS)
        if kind == 2:
            return self.fdp.ConsumeRegularFloat()
        if kind == 3:
            return self.fdp.ConsumeFloat()
        return self.fdp.ConsumeProbability()

    def complex_values(self, count):
        if self.rare(4):
            raw = self.fdp.ConsumeBytes(16 * count).ljust(16 * count, b"\0")
            return np.frombuffer(raw, dtype=np.complex128).copy()
        return np.array([complex(self.real(), self.real()) for _ in range(count)],
                        dtype=np.complex128)

    # Bookkeeping of what the call is given.
    def track_root(self, root):
        self.roots.append((root, root.tobytes()))
        self.watched.append(root)
        return root

    def track(self, array):
        self.arrays.append((array, array.flags.writeable))
        self.watched.append(array)
        return array

    def mutate(self, operation):
        """Runs one change of an argument from inside the call (a hostile method)."""
        self.mutated = True
        what = operation[0]
        target = self.current_dict
        # dict's own methods: a DictSub lies about its length and keys.
        size = dict.__len__(target) if target is not None else 0
        if what == "clear" and target is not None:
            target.clear()
        elif what == "grow" and target is not None:
            for i in range(operation[1]):
                target[(1000 + i, i)] = (0, 1j)
        elif what == "pop" and size:
            target.pop(next(iter(dict.keys(target))))
        elif what == "replace" and size:
            for key in list(dict.keys(target)):
                target[key] = operation[1]
        elif what == "resize" and self.arrays:
            # Reallocates the data of an array the call may have taken already. Without
            # the reference check this is only safe for an array that no view depends on.
            array = self.arrays[0][0]
            if array.base is None and not any(a.base is array for a, _ in self.arrays):
                self.mutated_arrays = True
                array.resize(operation[1], refcheck=False)
        elif what == "writeable" and self.arrays:
            self.mutated_arrays = True
            self.arrays[-1][0].setflags(write=operation[1])

    # Scalars and odd objects.
    def odd_return(self, protocol):
        options = {
            "__index__": [1, 0, 2, True, IntSub(3), np.int64(2), 1.5, "3", None, 2j],
            "__float__": [0.5, FloatSub(1.5), NAN, -0.0, 1, "1", None, 2j],
            "__complex__": [1j, ComplexSub(1 + 1j), complex(NAN, INF), 1.0, 1, "1j", None],
            "__len__": [2, 0, -1, 2**63, 2**100, True, 1.5, "2", None, IntSub(2)],
            "__iter__": [5, None, "abc", iter([])],
        }[protocol] + HUGE_INTS
        return self.pick(options)

    def hostile(self, methods=None):
        if methods is None:
            methods = [m for m in HOSTILE_METHODS if self.n(0, 1)] or ["__index__"]
        plan = {}
        for name in methods:
            kind = self.n(0, 3)
            if kind == 0 and name in ("__iter__", "__getitem__"):
                items = [self.complex_matrix(2, 2) for _ in range(self.n(0, 3))]
                stop = (self.n(0, 3), self.raisable()) if self.n(0, 1) else None
                plan[name] = ("items", items, stop)
            elif kind <= 1:
                plan[name] = ("value", self.odd_return("__len__" if name == "__getitem__"
                                                       else name))
            elif kind == 2:
                plan[name] = ("raise", self.raisable())
            else:
                plan[name] = ("mutate", self.mutation(), self.odd_return(
                    "__len__" if name in ("__getitem__", "__iter__") else name))
        obj = hostile_class(methods)(plan, self)
        self.watched.append(obj)
        return obj

    def raisable(self):
        return self.pick([Planted, TypeError, PlantedTypeError, ValueError, OverflowError,
                          MemoryError, PlantedIndexError, PlantedStopIteration])

    def mutation(self):
        return self.pick([("clear",), ("grow", self.n(1, 64)), ("pop",),
                          ("replace", self.pick([(0, 1j), 5, None, (2**64, 1)])),
                          ("resize", self.pick([(3, 3), (0,), (100, 100), (2, 2, 2)])),
                          ("writeable", self.n(0, 1) == 1)])

    def odd_object(self):
        kind = self.n(0, 14)
        if kind == 0:
            return self.n(-3, 12)
        if kind == 1:
            return self.pick(HUGE_INTS)
        if kind == 2:
            return self.real()
        if kind == 3:
            return complex(self.real(), self.real())
        if kind == 4:
            return self.fdp.ConsumeUnicodeNoSurrogates(self.n(0, 6))
        if kind == 5:
            return None
        if kind == 6:
            return [self.odd_object() for _ in range(self.n(0, 3))]
        if kind == 7:
            return tuple(self.odd_object() for _ in range(self.n(0, 3)))
        if kind == 8:
            return {self.n(0, 3): self.odd_object() for _ in range(self.n(0, 2))}
        if kind == 9:
            return {self.n(0, 5) for _ in range(self.n(0, 3))}
        if kind == 10:
            return self.hostile()
        if kind == 11:
            return self.pick([np.int8(-1), np.uint64(2**64 - 1), np.int64(3), np.float16(1.5),
                              np.float32(NAN), np.complex64(1j), np.bool_(True),
                              np.longdouble(2)])
        if kind == 12:
            return self.odd_array()
        if kind == 13:
            return self.pick([fractions.Fraction(3, 2), b"12", bytearray(2), range(3),
                              object(), type, IntSub(2), FloatSub(0.5), ComplexSub(1j),
                              types.SimpleNamespace(), (x for x in range(2)), ...])
        return self.pick([True, False, 0, -0.0, NAN, INF])

    def dimension(self):
        kind = self.n(0, 5)
        if kind == 0:
            return self.n(0, 12)
        if kind == 1:
            # Far beyond any memory: must fail at once, not after filling it.
            return self.pick([2**self.n(10, 63) + self.n(-1, 1), 2**64 - 1, 2**32 + 1, 10**6])
        if kind == 2:
            return self.pick(HUGE_INTS)
        if kind == 3:
            return self.pick([np.int8(3), np.uint8(2), np.int64(-1), np.uint64(2**64 - 1),
                              np.int32(4), np.bool_(True), True, False, IntSub(3)])
        if kind == 4:
            return self.hostile(["__index__"] + (["__float__"] if self.n(0, 1) else []))
        return self.bounded(self.odd_object(), operator.index, 12, 2**10)

    def qubits(self):
        kind = self.n(0, 3)
        if kind == 0:
            return self.n(0, 5)
        if kind == 1:
            # Negative, or far beyond any memory: must fail at once.
            return self.pick([32, 63, 64, 2**64, 10**30, -1, -2**70])
        if kind == 2:
            return self.pick([np.int8(2), np.uint64(3), True, False, IntSub(1), 1.0, "2"])
        return self.bounded(self.odd_object(), operator.index, 5, 32)

    def option(self, name):
        """A value for a keyword-only option of the analyses of zolva.tensors."""
        kind = self.n(0, 3)
        if kind <= 1:
            return self.pick({
                "sparse": [False, True, np.bool_(True)],
                "check_closure": [True, False, np.bool_(False)],
                "check_span": [True, False, np.bool_(True)],
                "rtol": [1e-10, 1e-6, 1e-14, 0.5, 1, np.float32(1e-3)],
                "rows": [None, (0, 1), (0, 0), range(0, 2), slice(1, None), slice(None, 2),
                         (1, 3), (np.int64(0), 1)],
                "phase": ["symmetric", "plain", "Plain", "", "symmetric\0"],
                "max_dim": [None, 0, 1, 3, 100, np.int64(5), True],
                "d": [3, 2, 4, 5, 7, 16, 256, 257, 1, np.int64(3), np.uint8(6), True],
            }[name])
        if kind == 2:
            return self.pick([-1.0, 0, NAN, INF, (2, 1), (0, 1, 2), range(0, 4, 2),
                              slice(0, 3, 2), "x", None, 1, 2**70, (-1, 2), (0, 2**64),
                              [0, 1], slice(0.5, 1)])
        return self.odd_object()

    def spin(self):
        kind = self.n(0, 5)
        if kind == 0:
            return self.n(-2, 40) / 2
        if kind == 1:
            # Spins whose matrices cannot fit in memory, and non-finite ones.
            return self.pick([1e6, 1e9, 1e18, 1e300, INF, -INF, NAN, -NAN, 2.0**64, 2.0**63])
        if kind == 2:
            return self.pick([self.n(0, 20), True, False, 2**64, 10**400, -10**400,
                              fractions.Fraction(5, 2), np.float16(1.5), np.float32(2.5),
                              np.int64(3), np.longdouble(1.5), -0.0, 5e-324, -5e-324,
                              -1e-300, 2.5 + 1e-15, 0.49999999999999994])
        if kind == 3:
            return self.fdp.ConsumeFloatInRange(-3.0, 20.0)
        if kind == 4:
            return self.hostile([m for m in ("__float__", "__index__", "__complex__")
                                 if self.n(0, 1)] or ["__float__"])
        return self.bounded(self.odd_object(), float, 20.5, 1e6)

    def bounded(self, value, convert, small, huge):
        """`value`, unless it is a plain number, NumPy scalar or array that converts to a
        size between `small` and `huge`: those are computed for real (seconds to minutes,
        up to all memory), so a fuzzer must not ask for them."""
        if isinstance(value, (int, float, fractions.Fraction, np.generic, np.ndarray)):
            try:
                size = abs(convert(value))
            except Exception:
                return value
            if small < size < huge:
                return self.pick([int(small), int(huge)] if convert is operator.index
                                 else [small - 0.5, huge])
        return value

    # Pauli words.
    def words(self, qubits=None):
        """A word or a set of words: labels (good, bad, of unequal lengths), codes of any
        integer dtype, rank and layout (codes out of range among them), or odd objects.
        Few qubits where matrices are formed; many elsewhere."""
        n = qubits if qubits is not None else self.pick([1, 2, 3, 1, 2, 64, 65, 130])
        kind = self.n(0, 7)
        count = self.n(0, 6)
        letters = "IXYZ" if self.n(0, 5) else "IXYZxq\u00e9\0"
        label = lambda: "".join(self.pick(letters) for _ in range(n))
        if kind == 0:
            return label()
        if kind == 1:
            words = [label() for _ in range(count)]
            if words and self.rare(6):
                words[self.n(0, len(words) - 1)] = self.pick([label()[:-1], 3, None, b"X"])
            return tuple(words) if self.rare(4) else words
        if kind <= 4:
            dtype = self.pick([np.uint8, np.int64, np.int8, np.uint64, np.int32, np.uint16])
            top = 4 if self.n(0, 5) else 256
            # Qudit words (d >= 3) are exponents of shape (m, 2, n) or (2, n).
            shape = self.pick([(count, n), (n,), (count, n), (count, n, 1), (0, n), (),
                               (count, 2, n), (2, n), (count, 2, n)])
            size = int(np.prod(shape))
            raw = np.frombuffer(self.fdp.ConsumeBytes(size).ljust(size, b"\0"), dtype=np.uint8)
            codes = raw.astype(np.int64) % top
            if np.issubdtype(dtype, np.signedinteger) and self.rare(4):
                codes -= top // 2  # negative exponents, reduced mod d
            codes = codes.astype(dtype)
            root = self.track_root(codes.reshape(shape))
            array = root
            if root.ndim in (2, 3) and self.n(0, 1):
                array = root[::-1]
            if root.ndim and root.size and self.rare(5):
                # One word, many times over, at no cost in real memory.
                first = root.reshape(-1, root.shape[-1])[:1]
                array = np.broadcast_to(first, (self.pick([2, 2**40]), root.shape[-1]))
            if self.rare(4):
                root.setflags(write=False)
            return self.track(array) if array is root else array
        if kind == 5:
            return np.array([label() for _ in range(count)] or [label()])
        if kind == 6:
            return [list(label()) for _ in range(count)]
        return self.pick([self.odd_object, self.odd_array, self.hostile])()

    def pauli_matrices(self):
        """Mostly of a side that is a power of 2."""
        if self.rare(6):
            return self.pick([self.odd_array, self.odd_object, self.hostile])()
        side = self.pick([2, 4, 1, 8, 3, 0, 9, 27, 5, 16])
        stack = self.n(0, 2)
        if stack == 0:
            return self.complex_matrix(side, side)
        matrices = [self.complex_matrix(side, side) for _ in range(self.n(0, 3))]
        if stack == 1 or not matrices:
            return matrices
        try:
            return np.stack(matrices)
        except (MemoryError, ValueError):  # a huge virtual view, or shapes that differ
            return matrices

    # Arrays.
    def side(self):
        return self.pick([2, 1, 3, 4, 0])

    def complex_matrix(self, rows=None, cols=None):
        """A complex128 2-D array in one of many memory layouts; small real memory."""
        if rows is None:
            rows, cols = self.side(), self.side()
        layout = self.n(0, 13)
        count = rows * cols
        if layout == 0:
            root = self.track_root(self.complex_values(count).reshape(rows, cols))
            array = root
        elif layout == 1:  # Fortran order
            values = self.complex_values(count).reshape(rows, cols)
            root = self.track_root(np.asfortranarray(values))
            array = root
        elif layout == 2:  # transpose of a C-contiguous array
            root = self.track_root(self.complex_values(count).reshape(cols, rows))
            array = root.T
        elif layout == 3:  # reversed
            root = self.track_root(self.complex_values(count).reshape(rows, cols))
            array = self.pick([root[::-1], root[:, ::-1], root[::-1, ::-1], root.T[::-1]])
        elif layout == 4:  # stepped slices, positive and negative
            step_r, step_c = self.n(1, 3), self.n(1, 3)
            root = self.track_root(self.complex_values(rows * step_r * cols * step_c)
                                   .reshape(rows * step_r, cols * step_c))
            sign_r, sign_c = self.pick([1, -1]), self.pick([1, -1])
            array = root[::sign_r * step_r, ::sign_c * step_c]
        elif layout == 5:  # non-native byte order
            values = self.complex_values(count).reshape(rows, cols)
            root = self.track_root(values.astype(">c16"))
            array = self.pick([root, root.T, root[::-1]])
        elif layout == 6:  # read-only
            root = self.track_root(self.complex_values(count).reshape(rows, cols))
            root.setflags(write=False)
            array = self.pick([root, root.T, root[::-1]])
        elif layout == 7:  # a complex field of a structured array: strides not multiples of 16
            dtype = self.pick([[("x", "i1"), ("z", "<c16")], [("z", ">c16"), ("y", "<i2")],
                               [("x", "<f8"), ("z", "<c16")]])
            root = np.zeros((rows, cols), dtype=dtype)
            root["z"] = self.complex_values(count).reshape(rows, cols)
            self.track_root(root)
            array = self.pick([root["z"], root["z"].T])
        elif layout == 8:  # zero strides over one element, possibly a huge virtual shape
            root = self.track_root(self.complex_values(1))
            shape = self.pick([(rows, cols)] + HUGE_SHAPES + WIDE_SHAPES)
            array = as_strided(root, shape=shape, strides=(0, 0), writeable=self.n(0, 1) == 1)
        elif layout == 9:  # broadcast (read-only, zero strides)
            root = self.track_root(self.complex_values(max(cols, 1)).reshape(1, max(cols, 1)))
            shape = self.pick([(rows, root.shape[1])] + HUGE_SHAPES[:4] + WIDE_SHAPES[:2])
            try:
                source = root if shape[1] == root.shape[1] else root[:, :1]
                array = np.broadcast_to(source, shape)
            except ValueError:
                array = root
        elif layout == 10:  # a subclass of the array type
            root = self.track_root(self.complex_values(count).reshape(rows, cols))
            array = root.view(ArraySub)
        elif layout == 11:  # unaligned, inside a byte buffer
            buffer = np.zeros(16 * count + 1, dtype=np.uint8)
            buffer[1:] = np.frombuffer(self.complex_values(count).tobytes(), dtype=np.uint8)
            root = self.track_root(buffer)
            array = buffer[1:].view(np.complex128).reshape(rows, cols)
        elif layout == 12:  # one row or one column: the other stride is never used
            length, step = max(rows, cols, 1), self.n(1, 3)
            root = self.track_root(self.complex_values(length * step))
            stride = 16 * step * self.pick([1, -1])
            start = root if stride > 0 else root[-1:]
            unused = self.pick([0, 16, -16, 2**40, -2**40, 12345])
            if self.n(0, 1):
                array = as_strided(start, shape=(1, length), strides=(unused, stride))
            else:
                array = as_strided(start, shape=(length, 1), strides=(stride, unused))
        else:  # a 2-D slice of a 3-D array
            root = self.track_root(self.complex_values(2 * count).reshape(2, rows, cols))
            array = root[self.n(0, 1)]
        return self.track(array)

    def odd_array(self):
        """An array of another dtype, rank or layout than complex128 2-D."""
        dtype = np.dtype(self.pick([np.complex128] + ODD_DTYPES))
        rank = self.n(0, 3)
        shape = tuple(self.n(0, 3) for _ in range(rank))
        if dtype == np.complex128 and rank == 2:
            rank, shape = 3, (2,) + shape
        root = np.zeros(shape, dtype=dtype)
        if dtype.kind == "O":
            flat = root.reshape(-1)
            for i in range(flat.size):
                flat[i] = self.pick([None, 1, 1j, "x"]) if self.n(0, 3) else self.hostile()
        elif dtype.kind == "U":
            # Random bytes would be invalid code points, which NumPy itself cannot handle.
            root[...] = self.pick(["", "1", "-1", "nan", "2e9", "x", "\u00e9"])
        elif root.size:
            raw = self.fdp.ConsumeBytes(root.nbytes).ljust(root.nbytes, b"\0")
            root.reshape(-1).view(np.uint8)[:] = np.frombuffer(raw, dtype=np.uint8)
        self.track_root(root)
        array = root
        if rank and self.n(0, 1):
            array = root[::-1]
        if self.rare(4):
            root.setflags(write=False)
        return self.track(array)

    def matrix_argument(self, rows=None, cols=None):
        if self.rare(6):
            return self.pick([self.odd_array, self.odd_object, self.hostile])()
        return self.complex_matrix(rows, cols)

    # Lists of matrices.
    def basis(self, side=None, count=None):
        kind = self.n(0, 9)
        side = side if side is not None else self.pick([2, 3, 1, 4, 0])
        count = count if count is not None else self.n(0, 10)
        if kind <= 2:
            items = [self.matrix_argument(side, side) if self.n(0, 3) else
                     self.matrix_argument() for _ in range(count)]
            if items and self.rare(4):
                items.insert(self.n(0, len(items)), self.pick(items))  # one array twice
            container = items if kind != 2 else tuple(items)
        elif kind == 3:  # one 3-D array
            root = self.track_root(self.complex_values(count * side * side)
                                   .reshape(count, side, side))
            container = self.track(self.pick([root, root[::-1], root.transpose(0, 2, 1),
                                              root[:, ::-1], root.view(ArraySub)]))
        elif kind == 4:  # a 3-D array of zero strides
            root = self.track_root(self.complex_values(1))
            shape = self.pick([(count, side, side), (count, 2**27, 2**27), (count, 1, 2**40),
                               (count, 0, 2**50), (count, 64, 64)])
            container = self.track(as_strided(root, shape=shape, strides=(0, 0, 0),
                                              writeable=self.n(0, 1) == 1))
        elif kind == 5:  # a reference basis of the module's own
            container = []
            for matrix in self.pick(REFERENCES)[0]:
                matrix = np.array(matrix)
                if self.rare(8):
                    matrix[self.n(0, matrix.shape[0] - 1), self.n(0, matrix.shape[1] - 1)] = \
                        complex(self.real(), self.real())
                container.append(self.track(self.track_root(matrix)))
        elif kind == 6:  # a sequence-like object whose protocol methods misbehave
            methods = ["__getitem__"] + [m for m in ("__len__", "__iter__") if self.n(0, 1)]
            container = self.hostile(methods)
        elif kind == 7:  # a list that holds something else than an array
            items = [self.complex_matrix(side, side) for _ in range(count)]
            items.insert(self.n(0, len(items)), self.pick([self.odd_object, self.odd_array])())
            container = items
        elif kind == 8:  # not a sequence, or a sequence of the wrong things
            container = self.pick([{}, {0: 1}, set(), None, 3, (x for x in ()), "abc", b"ab",
                                   range(3), frozenset(), 1.5, memoryview(b"ab")])
        else:
            container = self.odd_array()
        if isinstance(container, list):
            self.containers.append((container, list(container)))
            self.watched.append(container)
        return container

    def closure_generators(self):
        """Generators for tensors.lie_closure and tensors.center: any basis, or matrices of
        one of its kinds (Hermitian, anti-Hermitian, Hermitian but for rounding, neither),
        some zero outside blocks of a partition of the indices, at any scale."""
        if self.n(0, 2) == 0:
            return self.basis()
        side = self.pick([1, 2, 3, 4, 6, 8])
        a = self.complex_values(self.n(1, 4) * side * side).reshape(-1, side, side)
        with np.errstate(all="ignore"):
            kind = self.n(0, 3)
            if kind <= 2:
                a = a + (1 if kind != 1 else -1) * a.conj().transpose(0, 2, 1)
            if kind == 2:
                a = a + self.pick([1e-15, 1e-13, 1e-9]) * self.complex_values(a.size).reshape(
                    a.shape)
            if self.n(0, 1):
                classes = np.array([self.n(0, 2) for _ in range(side)])
                a = a * np.equal.outer(classes, classes)
            if self.n(0, 1):
                a = a * self.pick([5e-324, 1e-300, 1e-160, 1e-8, 1e160, 1e300])
        root = self.track_root(np.ascontiguousarray(a))
        return self.track(self.pick([root, root[::-1], root.transpose(0, 2, 1), root[0]]))

    # Coefficient tables.
    def index(self, bound):
        kind = self.n(0, 7)
        if kind <= 3:
            return self.n(0, max(bound, 1))
        if kind == 4:
            return self.pick([True, False, np.int8(1), np.uint64(2), np.int64(0), IntSub(1),
                              np.uint8(255), np.int16(-1)])
        if kind == 5:
            return self.pick(HUGE_INTS)
        if kind == 6:
            return self.hostile(["__index__"])
        return self.pick([1.0, "0", None, 0j, (0,), NAN, fractions.Fraction(1)])

    def coefficient(self):
        kind = self.n(0, 5)
        if kind <= 1:
            return complex(self.real(), self.real())
        if kind == 2:
            return self.pick([self.real(), self.n(-3, 3), True, np.complex64(1j),
                              np.float16(NAN), np.longdouble(-1), np.clongdouble(1j),
                              fractions.Fraction(1, 3), -1.0, complex(-1.0, 5.0)])
        if kind == 3:
            return self.pick(HUGE_INTS)
        if kind == 4:
            return self.hostile([m for m in ("__complex__", "__float__", "__index__")
                                 if self.n(0, 1)] or ["__complex__"])
        return self.pick(["1", None, [1], (1, 2), b"1"])

    def key(self, length, bound):
        if self.rare(10):
            return self.pick([HashableList([0, 1]), 0, "01", frozenset((0, 1)), None, (0,),
                              (0, 1, 2, 3), (0, 1, 2), (0, 1), ()])
        items = tuple(self.index(bound) for _ in range(length))
        if self.rare(6):
            return TupleSub(items)
        if self.rare(12):  # one item too few or too many
            return items[:-1] if self.n(0, 1) else items + (self.index(bound),)
        return items

    def pair_value(self, bound):
        if self.rare(10):
            return self.pick([2j, [0, 1j], (0,), (0, 1j, 2), None, (1j, 0), ()])
        value = (self.index(bound), self.coefficient())
        return TupleSub(value) if self.rare(8) else value

    def table(self, form, bound, reference=None):
        """A dict for f_ijk: a perturbed reference table or one made from scratch."""
        if self.rare(12):
            return self.pick([[((0, 1), (2, 1j))], None, 5, types.MappingProxyType({}),
                              frozenset(), "abc", self.odd_object()])
        length = 2 if form == "pair" else 3
        if reference is not None and self.n(0, 1):
            table = dict(reference)
            for _ in range(self.n(0, 3)):
                if table and self.n(0, 1):
                    table.pop(self.pick(list(table)))
                else:
                    value = self.pair_value(bound) if form == "pair" else self.coefficient()
                    table[self.key(length, bound)] = value
        else:
            table = {}
            for _ in range(self.n(0, 12)):
                value = self.pair_value(bound) if form == "pair" else self.coefficient()
                table[self.key(length, bound)] = value
        if self.rare(5):
            table = DictSub(table)
        self.current_dict = table
        self.containers.append((table, list(dict.items(table))))
        self.watched.append(table)
        return table

    def coefficients(self, count):
        """l_a or l_b: a column, a row or any other 2-D shape, sometimes not matching."""
        if count and self.n(0, 3):
            shape = self.pick([(count, 1), (1, count)] +
                              [(a, count // a) for a in range(2, count) if count % a == 0])
        else:
            shape = (self.side(), self.side())
        if self.rare(8):
            shape = (shape[0] + self.n(-1, 1) if shape[0] else 0, shape[1])
        return self.matrix_argument(*shape)


def build_arguments(inp, name):
    """The values of the parameters of `name`, in declared order."""
    if name.startswith("pauli."):
        if name == "pauli.expand":
            values = [inp.pauli_matrices()]
        elif name == "pauli.matrices":
            values = [inp.words(qubits=inp.pick([1, 2, 3]))]
        elif name in ("pauli.multiply", "pauli.commutes"):
            n = inp.pick([1, 2, 65])
            values = [inp.words(n), inp.words(n if inp.n(0, 4) else None)]
        else:
            values = [inp.words()]
        return [value if ends_for_numpy(value) else [] for value in values]
    if name in ("tensors.gellmann", "tensors.weyl"):
        return [inp.dimension()]
    if name == "tensors.pauli_words":
        return [inp.qubits()]
    if name == "tensors.spin":
        return [inp.spin()]
    if name == "tensors.expand":
        # Mostly of the basis's side, so that the expansion itself runs.
        side = inp.pick([2, 3, 1, 4, 0])
        basis = inp.basis(side=side)
        matrices = inp.matrix_argument(side, side) if inp.n(0, 1) else inp.basis(side=side)
        return [value if ends_for_numpy(value) else [] for value in (matrices, basis)]
    if name in ("tensors.lie_closure", "tensors.center"):
        basis = inp.closure_generators()
        return [basis if ends_for_numpy(basis) else []]
    if name.startswith("tensors."):
        basis = inp.basis()
        return [basis if ends_for_numpy(basis) else []]
    if name in ("gen_sylvester", "gen_gellmann"):
        return [inp.dimension()]
    if name in ("gen_su2", "gen_sl2"):
        return [inp.spin()]
    if name in ("get_structure_constants", "get_d_coefficients"):
        return [inp.basis()]
    reference = inp.pick(REFERENCES) if inp.n(0, 2) else None
    count = len(reference[0]) if reference else inp.n(0, 10)
    l_a = inp.coefficients(count)
    l_b = l_a if inp.rare(8) else inp.coefficients(count)
    form = "triple" if name == "dot" else "pair"
    known = reference and (reference[2] if form == "triple" else reference[1])
    f_ijk = inp.table(form, count, known)
    if name != "su_commutator":
        return [l_a, l_b, f_ijk]
    if reference and inp.n(0, 3):
        basis = [inp.track(inp.track_root(np.array(m))) for m in reference[0]]
        inp.containers.append((basis, list(basis)))
        inp.watched.append(basis)
    else:
        basis = inp.basis(count=count if count <= 10 else 10)
    return [l_a, l_b, f_ijk, basis]


def arrange(inp, params, values):
    """Positional and keyword arguments, sometimes wrong in number, name or repetition."""
    style = inp.n(0, 11)
    if style <= 4:
        return list(values), {}
    if style == 5:
        order = list(zip(params, values))
        if inp.n(0, 1):
            order.reverse()
        return [], dict(order)
    if style <= 7:
        split = inp.n(0, len(params))
        return list(values[:split]), dict(zip(params[split:], values[split:]))
    if style == 8:  # one missing
        missing = inp.n(0, len(params) - 1)
        return list(values[:missing]), dict(zip(params[missing + 1:], values[missing + 1:]))
    if style == 9:  # surplus positional
        return list(values) + [inp.odd_object() for _ in range(inp.n(1, 2))], {}
    if style == 10:  # given twice
        twice = inp.n(0, len(params) - 1)
        return list(values), {params[twice]: values[twice]}
    args = list(values[: inp.n(0, len(params))])
    kwargs = dict(zip(params[len(args):], values[len(args):]))
    kwargs[inp.pick(ODD_KEYWORDS)] = inp.odd_object()
    return args, kwargs


def ends_for_numpy(basis):
    """numpy.asarray reads a sequence through __iter__, or else by index until IndexError:
    an object whose __getitem__ answers every index would keep NumPy itself reading
    forever, as it would any caller of numpy.asarray."""
    if isinstance(basis, (list, tuple)):
        return all(ends_for_numpy(item) for item in basis)
    if not isinstance(basis, Hostile) or "__iter__" in basis.plan:
        return True
    return basis.plan.get("__getitem__", ("items",))[0] in ("items", "raise")


def arrange_tensors(inp, name, values):
    """The call of a zolva.tensors or zolva.pauli function, its qudit work bounded."""
    args, kwargs = arrange_options(inp, name, values)
    # The levels of a zolva.pauli call, for its checks: None where an odd object stands
    # for d (whatever its __index__ gives).
    d = kwargs.get("d", 2)
    inp.levels = int(d) if isinstance(d, (int, np.integer)) else None
    if name == "pauli.matrices" and (inp.levels is None or inp.levels > 7):
        # Up to 3 qudits of 16 or 256 levels would fit in memory, slowly.
        kwargs.pop("d", None)
        inp.levels = 2
    if name == "pauli.lie_closure" and inp.levels != 2:
        # k qudit words may generate up to d**k words.
        kwargs["max_dim"] = 2000
    return args, kwargs


def arrange_options(inp, name, values):
    """The call of a zolva.tensors function: options as keywords, sometimes wrongly."""
    if name not in TENSOR_OPTIONS:
        return arrange(inp, TENSOR_FUNCTIONS[name], values)
    options = {option: inp.option(option) for option in TENSOR_OPTIONS[name] if inp.n(0, 1)}
    style = inp.n(0, 7)
    if style <= 4:
        return list(values), options
    if style == 5:
        return [], {**dict(zip(TENSOR_FUNCTIONS[name], values)), **options}
    if style == 6:  # options by position
        return list(values) + list(options.values())[: inp.n(0, len(options))], {}
    options[inp.pick(ODD_KEYWORDS)] = inp.odd_object()
    return list(values), options


def function_named(name):
    if name.startswith("tensors."):
        return getattr(tensors, name.split(".", 1)[1])
    if name.startswith("pauli."):
        return getattr(pauli, name.split(".", 1)[1])
    return getattr(zolva, name)


class Finding(AssertionError):
    pass


_seen_findings = set()


def report(kind, name, args, kwargs, detail):
    text = (f"{kind} in zolva.{name}\n  args={describe(args)}\n  kwargs={describe(kwargs)}\n"
            f"  {detail}")
    if FINDINGS_PATH is None:
        raise Finding(text)
    signature = (kind, name, detail.splitlines()[0][:120] if detail else "")
    if signature not in _seen_findings:
        _seen_findings.add(signature)
        with open(FINDINGS_PATH, "a", encoding="utf-8") as out:
            out.write(text + "\n\n")


def check_qudit_words(words, d):
    """Qudit words: int64 exponents (m, 2, n), each in 0 ... d-1 (d None: not known)."""
    assert words.dtype == np.int64 and words.ndim == 3 and words.shape[1] == 2, describe(words)
    assert words.size == 0 or (words.min() >= 0 and (d is None or words.max() < d)), \
        describe(words)


def check_pauli_result(name, result, inp):
    """zolva.pauli: words as uint8 codes (m, n) or, for qudits, int64 exponents
    (m, 2, n); labels as str lists, arrays of their own."""
    if name == "pauli.labels":
        assert type(result) is list and all(type(w) is str for w in result), describe(result)
        assert all(set(w) <= set("IXYZ") for w in result), describe(result)
        return
    qudits = inp.levels != 2 and (name != "pauli.multiply" or result[1].dtype == np.int64)
    if name == "pauli.multiply":
        phase, words = result
        assert phase.dtype == np.complex128
        if qudits:
            # A power of tau, from one root: of modulus 1 to rounding.
            assert np.all(np.abs(np.abs(phase) - 1) <= 1e-15), describe(phase)
            check_qudit_words(words, inp.levels)
        else:
            assert set(phase.tolist()) <= {1, 1j, -1, -1j}
        arrays = [phase, words]
    elif name in ("pauli.codes", "pauli.lie_closure") and qudits and (
            inp.levels is not None or result.dtype == np.int64):
        check_qudit_words(result, inp.levels)
        arrays = [result]
    elif name in ("pauli.codes", "pauli.lie_closure"):
        assert result.dtype == np.uint8 and result.ndim == 2, describe(result)
        assert result.size == 0 or int(result.max()) <= 3, describe(result)
        arrays = [result]
    elif name == "pauli.commutes":
        assert result.dtype == np.bool_ and result.ndim in (1, 2), describe(result)
        arrays = [result]
    elif name in ("pauli.matrices", "pauli.expand"):
        assert result.dtype == np.complex128, describe(result)
        arrays = [result]
    else:
        parts = result if name.endswith("anticommutator_constants") else (result,)
        arrays = [a for part in parts for a in (part if type(part) is tuple else (part,))]
    for array in arrays:
        assert type(array) is np.ndarray and array.flags.c_contiguous, describe(array)
        assert array.flags.writeable, describe(array)
        for root, _ in inp.roots:
            assert not np.may_share_memory(array, root), "result shares memory with an input"


def check_tensors_result(name, result, values, inp):
    """zolva.tensors: stacks and dense tensors are arrays of their own (a generator's own
    its memory; a tensor's lies in a capsule), sparse ones (index, value) pairs."""
    if name.startswith("pauli."):
        return check_pauli_result(name, result, inp)
    if name in ("tensors.gellmann", "tensors.pauli_words", "tensors.spin", "tensors.weyl",
                "tensors.lie_closure", "tensors.center"):
        assert type(result) is np.ndarray and result.dtype == np.complex128, describe(result)
        assert result.ndim == 3 and result.shape[1] == result.shape[2], describe(result)
        if name in ("tensors.lie_closure", "tensors.center"):
            check_closure_result(name, result, values)
        arrays = [result]
    elif name == "tensors.expand":
        assert type(result) is tuple and len(result) == 2, describe(result)
        x, t = result
        assert type(x) is np.ndarray and x.dtype == np.complex128, describe(x)
        if x.ndim == 1:
            assert type(t) is np.complex128, describe(t)
            arrays = [x]
        else:
            assert x.ndim == 2 and type(t) is np.ndarray and t.dtype == np.complex128, \
                describe(result)
            assert t.shape == x.shape[:1], describe(result)
            arrays = [x, t]
    else:
        parts = result if name.endswith("anticommutator_constants") else (result,)
        assert type(parts) is tuple and len(parts) in (1, 2), type(parts)
        arrays = []
        for part in parts:
            if type(part) is tuple:
                index, value = part
                assert index.dtype == np.int64 and index.ndim == 2, describe(index)
                assert value.dtype == np.complex128 and value.shape == (len(index),), \
                    describe(value)
                arrays += [index, value]
            else:
                assert type(part) is np.ndarray and part.dtype == np.complex128, describe(part)
                arrays.append(part)
    for array in arrays:
        assert type(array) is np.ndarray and array.flags.c_contiguous, describe(array)
        assert array.flags.writeable, describe(array)
        assert array.base is None or type(array.base).__name__ == "PyCapsule", describe(array)
        for root, _ in inp.roots:
            assert not np.may_share_memory(array, root), "result shares memory with an input"


def check_closure_result(name, result, values):
    """An orthonormal basis, of the kind of the input; for lie_closure, empty only for zero
    generators, and spanning them. Checked where the input is a plain finite array."""
    given = values[0] if values else None
    if type(given) is not np.ndarray or given.dtype.kind not in "biufc":
        return
    with np.errstate(all="ignore"):
        matrices = np.asarray(given, dtype=np.complex128)
    if matrices.ndim == 2:
        matrices = matrices[None]
    if not np.isfinite(matrices).all():
        return
    assert result.shape[1:] == matrices.shape[1:], describe(result)
    m = len(result)
    flat = result.reshape(m, result.shape[1] * result.shape[2])
    gram = flat.conj() @ flat.T
    assert np.abs(gram - np.eye(m)).max(initial=0.0) <= 1e-13 * max(m, 1), \
        f"not orthonormal: {np.abs(gram - np.eye(m)).max()}"
    if name == "tensors.center":
        assert m <= len(matrices), describe(result)
        return
    assert (m == 0) == (not matrices.any()), f"{m} elements for {describe(given)}"
    # Every generator in the span of the result.
    # Scaled part by part: a complex division by a subnormal scale overflows in NumPy.
    parts = np.stack([matrices.real, matrices.imag])
    scale = np.abs(parts).max(axis=(0, 2, 3), keepdims=True)
    parts = np.divide(parts, scale, out=np.zeros_like(parts), where=scale > 0)
    rest = (parts[0] + 1j * parts[1]).reshape(len(matrices), flat.shape[1])
    rest = rest - (rest @ flat.conj().T) @ flat
    assert np.abs(rest).max(initial=0.0) <= 1e-8, f"a generator outside the span: {describe(given)}"


def check_result(name, result, inp, values=None):
    """What a successful call must return, and that it shares no memory with an input."""
    if name.startswith(("tensors.", "pauli.")):
        return check_tensors_result(name, result, values, inp)
    if name.startswith("gen_"):
        assert type(result) is list, type(result)
        if name in ("gen_su2", "gen_sl2"):
            assert len(result) == 3, len(result)
        dtype = np.float64 if name == "gen_sl2" else np.complex128
        arrays = result
    elif name.startswith("get_"):
        assert type(result) is dict, type(result)
        arrays = []
    else:
        assert type(result) is np.ndarray, type(result)
        dtype = np.complex128
        arrays = [result]
    for array in arrays:
        assert type(array) is np.ndarray and array.dtype == dtype and array.ndim == 2, \
            describe(array)
        assert array.flags.c_contiguous and array.flags.writeable and array.base is None, \
            describe(array)
        for root, _ in inp.roots:
            assert not np.may_share_memory(array, root), "result shares memory with an input"


def reference_counts(objects):
    return [sys.getrefcount(o) for o in objects]


def unchanged(container, items):
    """Whether a dict or list holds the same objects as in the snapshot `items`."""
    if isinstance(container, dict):
        now = list(dict.items(container))
        return len(now) == len(items) and all(
            a[0] is b[0] and a[1] is b[1] for a, b in zip(now, items))
    now = list(container)
    return len(now) == len(items) and all(a is b for a, b in zip(now, items))


def allowed_exception(name, values, error):
    """Whether `error` is an exception the call may raise, with a text of the right form."""
    if name.startswith(("tensors.", "pauli.")):
        # Ordinary exceptions only: never InternalError or RuntimeError; the texts are
        # CPython's, NumPy's or the module's own.
        if isinstance(error, (Planted, PlantedIndexError, PlantedStopIteration,
                              PlantedTypeError)):
            return str(error).startswith("planted by ")
        return isinstance(error, ALLOWED) and not isinstance(error, RuntimeError)
    if type(error).__name__ == "InternalError":
        return not isinstance(error, Exception)
    if type(error) is TypeError:
        # Parser errors name the function, conversion errors the argument; a TypeError
        # that an argument's own method raised gets that prefix too.
        text = str(error)
        return text.startswith(INTERNAL_NAMES[name] + " ") or any(
            text.startswith(f"argument '{p}': ") for p in FUNCTIONS[name])
    if isinstance(error, (Planted, PlantedIndexError, PlantedStopIteration, PlantedTypeError)):
        return str(error).startswith("planted by ")  # passed on unchanged
    return isinstance(error, ALLOWED) or raised_by_argument(name, values, error)


def raised_by_argument(name, values, error):
    """Whether `error` is what the scalar argument's own conversion raises (NumPy objects
    raise more kinds than the built-in numbers), and so is to be passed on unchanged."""
    if not name.startswith("gen_") or isinstance(values[0], Hostile):
        return False
    convert = float if name in ("gen_su2", "gen_sl2") else operator.index
    try:
        convert(values[0])
    except BaseException as own:  # the same protocol, called from Python
        return type(own) is type(error)
    return False


ONLY = [name for name in os.environ.get("ZOLVA_FUZZ_ONLY", "").split(",") if name]
if set(ONLY) - set(NAMES):
    raise SystemExit(f"ZOLVA_FUZZ_ONLY: no such function {sorted(set(ONLY) - set(NAMES))}")


def TestOneInput(data):
    inp = Input(data)
    name = inp.pick(ONLY or NAMES)
    values = build_arguments(inp, name)
    if name.startswith(("tensors.", "pauli.")):
        args, kwargs = arrange_tensors(inp, name, values)
    else:
        args, kwargs = arrange(inp, FUNCTIONS[name], values)
    if VERBOSE:
        print(f"zolva.{name}(*{describe(args)}, **{describe(kwargs)})", flush=True)
    function = function_named(name)
    counts_before = reference_counts(inp.watched)

    result = None
    error = None
    try:
        result = function(*args, **kwargs)
    except BaseException as e:  # InternalError derives from BaseException only
        if isinstance(e, KeyboardInterrupt) or not allowed_exception(name, values, e):
            error = "".join(traceback.format_exception(e))
        outcome = f"{type(e).__name__}: {str(e)[:200]}"
        del e  # its traceback holds the frames of hostile methods, and so their objects
    else:
        outcome = "returned"
        try:
            check_result(name, result, inp, values)
        except AssertionError as e:
            report("wrong result", name, args, kwargs, str(e))
    if VERBOSE:
        print(f"  -> {outcome}", flush=True)
    if error is not None:
        report("unexpected exception", name, args, kwargs, error)

    check_inputs(inp, name, args, kwargs, outcome)
    result = None
    if inp.mutated:
        return
    counts_after = reference_counts(inp.watched)
    for position, (before, after) in enumerate(zip(counts_before, counts_after)):
        if before != after:
            report("reference count changed", name, args, kwargs,
                   f"{describe(inp.watched[position])}: {before} -> {after} ({outcome})")


def check_inputs(inp, name, args, kwargs, outcome):
    """Flags and contents of the input arrays, items of the input dicts and lists.

    A function of its own, so that its loop variables hold no reference once the
    reference counts are taken again."""
    if inp.mutated_arrays:
        return
    for array, writeable in inp.arrays:
        if array.flags.writeable != writeable:
            report("writeable flag changed", name, args, kwargs,
                   f"{describe(array)}: was {writeable} ({outcome})")
    if inp.mutated:
        return
    for root, contents in inp.roots:
        if root.tobytes() != contents:
            report("input contents changed", name, args, kwargs,
                   f"{describe(root)} ({outcome})")
    for container, items in inp.containers:
        if not unchanged(container, items):
            report("input container changed", name, args, kwargs, describe(container))


def instrument(namespace):
    """Only the harness's own branches are instrumented: they tell libFuzzer which kinds of
    argument an input built, so that it keeps inputs that build new kinds."""
    module = namespace["__name__"]
    for value in list(namespace.values()):
        if isinstance(value, types.FunctionType) and value.__module__ == module:
            namespace[value.__name__] = atheris.instrument_func(value)
        elif isinstance(value, type) and value.__module__ == module:
            for attribute, member in list(vars(value).items()):
                if isinstance(member, types.FunctionType):
                    setattr(value, attribute, atheris.instrument_func(member))


def fuzz(test_one_input):
    # Inputs of a few hundred bytes from the start: shorter ones leave most choices at 0.
    argv = list(sys.argv)
    for default in ("-max_len=1024", "-len_control=0", "-timeout=30"):
        if not any(a.startswith(default.split("=")[0] + "=") for a in argv[1:]):
            argv.append(default)
    atheris.Setup(argv, test_one_input)
    atheris.Fuzz()


def main():
    instrument(globals())
    fuzz(TestOneInput)


if __name__ == "__main__":
    main()
