"""Caller code that runs in the middle of a call (__index__ of a table key, __complex__ of
a coefficient, __len__ and item fetches of a basis sequence) and reshapes, re-types or
resizes an array taken earlier in the same call: the call computes with the array as it
was when it was taken, and the array's writeable flag comes back as it was.

A module that read such an array later, by its new description, would read a 1-D array
through a second dimension it does not have, or an int8 view as complex values past the
end of its data; so every place runs in a child interpreter."""

import json
import math
import os
import subprocess
import sys

import numpy as np
import pytest

import zolva
from helpers import PAULI

# Identity first: four generators of 2x2 matrices, so a 2x2 coefficient array holds one
# coefficient per generator and every table below has entries on all of them.
BASIS = [np.eye(2, dtype=np.complex128)] + PAULI
PAIRS = {(0, 1): (1, 2j), (1, 2): (3, 2j), (2, 3): (1, 2j), (3, 1): (2, 2j), (2, 1): (0, 1.5)}
TRIPLES = {(0, 1, 1): 1.0, (1, 1, 0): 1.0, (2, 2, 0): 1.0, (0, 3, 3): 0.5j}


def values(shape, seed):
    k = np.arange(1, math.prod(shape) + 1, dtype=np.float64) + seed
    return (k + 1j * (k * k + 0.5)).reshape(shape).copy()  # owning its data: resizable


# What the caller's code does to the array; each gives a description that no longer
# matches what was checked (or data that moved).
MUTATIONS = {
    "reshape-1d": lambda x: setattr(x, "shape", (x.size,)),
    "reshape-row": lambda x: setattr(x, "shape", (1, x.size)),
    "view-as-int8": lambda x: setattr(x, "dtype", np.int8),
    "resize-smaller": lambda x: x.resize((1, 1), refcheck=False),
}


class Hook:
    """Stands for an index or a coefficient; changes an array when it is converted."""

    def __init__(self, value, change):
        self.value, self.change = value, change

    def __index__(self):
        self.change()
        return self.value

    def __complex__(self):
        self.change()
        return complex(self.value)


class HookedBasis:
    """A sequence of matrices that changes an array when item 1 is fetched, or when its
    length is asked for."""

    def __init__(self, items, change, on_length=False):
        self.items, self.change, self.on_length = items, change, on_length

    def __len__(self):
        if self.on_length:
            self.change()
        return len(self.items)

    def __getitem__(self, index):
        if index == 1 and not self.on_length:
            self.change()
        return self.items[index]


def hooked_key(table, change):
    """The table with the first item of its first key converted by a Hook."""
    (first, value), *rest = table.items()
    return dict([((Hook(first[0], change),) + first[1:], value)] + rest)


def hooked_coefficient(table, change):
    """The table with the coefficient of its first entry converted by a Hook."""
    (key, value), *rest = table.items()
    hooked = (value[0], Hook(value[1], change)) if isinstance(value, tuple) else Hook(value,
                                                                                       change)
    return dict([(key, hooked)] + rest)


def arguments():
    """Fresh owning arrays: l_a (2x2), l_b (4x1), a basis whose first matrix is a copy."""
    return {"l_a": values((2, 2), 0), "l_b": values((4, 1), 7),
            "basis": [BASIS[0].copy()] + BASIS[1:]}


# place: (function, target array, how the call is made with a change hooked in)
PLACES = {
    "cross-key-changes-l_a": (
        "cross", "l_a", lambda x, ch: zolva.cross(x["l_a"], x["l_b"], hooked_key(PAIRS, ch))),
    "cross-coefficient-changes-l_b": (
        "cross", "l_b",
        lambda x, ch: zolva.cross(x["l_a"], x["l_b"], hooked_coefficient(PAIRS, ch))),
    "dot-key-changes-l_b": (
        "dot", "l_b", lambda x, ch: zolva.dot(x["l_a"], x["l_b"], hooked_key(TRIPLES, ch))),
    "dot-coefficient-changes-l_a": (
        "dot", "l_a",
        lambda x, ch: zolva.dot(x["l_a"], x["l_b"], hooked_coefficient(TRIPLES, ch))),
    "su_commutator-key-changes-l_a": (
        "su_commutator", "l_a",
        lambda x, ch: zolva.su_commutator(x["l_a"], x["l_b"], hooked_key(PAIRS, ch),
                                          x["basis"])),
    "su_commutator-basis-length-changes-l_a": (
        "su_commutator", "l_a",
        lambda x, ch: zolva.su_commutator(x["l_a"], x["l_b"], PAIRS,
                                          HookedBasis(x["basis"], ch, on_length=True))),
    "su_commutator-basis-item-changes-l_b": (
        "su_commutator", "l_b",
        lambda x, ch: zolva.su_commutator(x["l_a"], x["l_b"], PAIRS, HookedBasis(x["basis"],
                                                                                  ch))),
    "su_commutator-basis-item-changes-earlier-item": (
        "su_commutator", "basis",
        lambda x, ch: zolva.su_commutator(x["l_a"], x["l_b"], PAIRS, HookedBasis(x["basis"],
                                                                                  ch))),
    "structure-constants-basis-item-changes-earlier-item": (
        "get_structure_constants", "basis",
        lambda x, ch: zolva.get_structure_constants(HookedBasis(x["basis"], ch))),
    "d-coefficients-basis-item-changes-earlier-item": (
        "get_d_coefficients", "basis",
        lambda x, ch: zolva.get_d_coefficients(HookedBasis(x["basis"], ch))),
}


def unchanged_result(function):
    """The result of the same call with nothing changed during it."""
    x = arguments()
    table = TRIPLES if function == "dot" else PAIRS
    return {
        "cross": lambda: zolva.cross(x["l_a"], x["l_b"], table),
        "dot": lambda: zolva.dot(x["l_a"], x["l_b"], table),
        "su_commutator": lambda: zolva.su_commutator(x["l_a"], x["l_b"], table, x["basis"]),
        "get_structure_constants": lambda: zolva.get_structure_constants(x["basis"]),
        "get_d_coefficients": lambda: zolva.get_d_coefficients(x["basis"]),
    }[function]()


def same(result, expected):
    if isinstance(expected, dict):
        return result == expected
    return (type(result) is np.ndarray and result.dtype == expected.dtype
            and result.shape == expected.shape and np.array_equal(result, expected))


def check_place(place, mutation):
    """'ok', or what went wrong when `mutation` hits the target during the call."""
    function, target, call = PLACES[place]
    x = arguments()
    array = x["basis"][0] if target == "basis" else x[target]
    changes = []

    def change():
        if not changes:  # once, however often the hook is converted
            changes.append(array.flags.writeable)
            MUTATIONS[mutation](array)

    try:
        result = call(x, change)
    except BaseException as error:
        return f"raised {type(error).__name__}: {error}"
    if changes != [False]:
        return f"the change ran {len(changes)} times, writeable {changes}"
    if not same(result, unchanged_result(function)):
        return f"result {result!r} differs from the call without the change"
    if not array.flags.writeable:
        return "the changed array was left read-only"
    return "ok"


@pytest.mark.parametrize("mutation", MUTATIONS)
def test_array_changed_during_the_call_is_used_as_it_was_taken(mutation):
    script = (
        "import json, sys\n"
        "import test_caller_code_during_call as t\n"
        "print(json.dumps({p: t.check_place(p, sys.argv[1]) for p in t.PLACES}))\n"
    )
    tests_dir = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [tests_dir] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]))
    done = subprocess.run([sys.executable, "-c", script, mutation], capture_output=True,
                          text=True, env=env, timeout=120)
    assert done.returncode == 0, f"child ended with {done.returncode}:\n{done.stderr}"
    assert json.loads(done.stdout) == {place: "ok" for place in PLACES}
