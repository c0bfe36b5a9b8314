"""Repeated calls leave nothing behind: every function, succeeding and failing in every way
(argument errors, internal failures, exhausted memory, KeyboardInterrupt from a callback),
keeps the reference counts of its inputs and frees what it allocates; and after a failure the
inputs are as they were and the next call gives the right result.

The table of calls is tests/leak_cases.py; scripts/leak_check.py runs it far longer."""

import os

import numpy as np
import pytest

from leak_cases import (CASES, FUNCTIONS, HELPER_TYPES, PARSER_LABELS, SUCCESS, TENSORS, Call,
                        Case, first_outcome, inputs_of, measure, quiet_stderr)

WARMUP = 200
CALLS = 2000
# A leak of one Python object per call, or of 4 KiB per call, exceeds these; the noise of
# the allocators (free lists, arenas) stays far below.
BLOCK_BOUND = 120
RSS_BOUND = 4 * 2**20
# Under AddressSanitizer freed memory waits in a quarantine, so resident memory grows with
# every call whatever the code does; there ASan itself watches the heap.
SANITIZED = os.environ.get("ZOLVA_SANITIZED") == "1"
CALL_RSS_BOUND = float("inf") if SANITIZED else RSS_BOUND

FAILING = [case for case in CASES if case.raises is not None]


@pytest.mark.parametrize("case", CASES, ids=[case.id for case in CASES])
def test_repeated_calls_keep_reference_counts_and_memory(case):
    measurement = measure(case, WARMUP, CALLS)
    assert measurement.problems(BLOCK_BOUND, CALL_RSS_BOUND) == []


# ---------------------------------------------------------------------------------------
# The measurement itself sees each kind of leak


class Leaky:
    kept = []

    @classmethod
    def keep_argument(cls, argument):
        cls.kept.append(argument)

    @classmethod
    def keep_object(cls, argument):
        cls.kept.append(object())

    @classmethod
    def keep_buffer(cls, argument):
        cls.kept.append(np.ones(2048))  # 16 KiB, outside Python's small-block allocator


@pytest.mark.parametrize("leak, problem", [
    (Leaky.keep_argument, "reference counts changed: {'args[0]': (200, 2200)}"),
    (Leaky.keep_object, "Python blocks more after 2000 calls"),
    (Leaky.keep_buffer, "resident memory grew by"),
], ids=["reference", "object", "buffer"])
def test_the_measurement_sees_each_kind_of_leak(leak, problem):
    if SANITIZED and problem.startswith("resident"):
        pytest.skip("resident memory says nothing under AddressSanitizer")
    case = Case("leaky", lambda: Call(leak, (np.zeros(3),)))
    try:
        problems = measure(case, WARMUP, CALLS).problems(BLOCK_BOUND, RSS_BOUND)
    finally:
        Leaky.kept.clear()
    assert any(problem in found for found in problems), problems


def test_the_table_covers_every_function_and_every_outcome():
    outcomes = {}
    for case in CASES:
        kind = case.raises or "success"
        if case.id.split("-", 1)[1] in PARSER_LABELS:
            kind = "parser " + kind
        outcomes.setdefault(case.function, set()).add(kind)
    assert set(outcomes) == set(FUNCTIONS)
    for function, kinds in outcomes.items():
        expected = {"success", "parser TypeError", "TypeError", "KeyboardInterrupt",
                    "MemoryError"}
        if function in TENSORS:  # ordinary exceptions only
            expected.add("ValueError")
            assert "InternalError" not in kinds, function
        elif function not in ("cross", "dot"):  # their computation cannot fail
            expected.add("InternalError")
        assert expected <= kinds, function
    all_kinds = set().union(*outcomes.values())
    assert {"ValueError", "OverflowError"} <= all_kinds

    # Each kind of failure meets both read-only and writeable input arrays, so the state
    # test below sees both flags restored.
    flags = set()
    for case in FAILING:
        for obj, _ in inputs_of(case.make()):
            if isinstance(obj, np.ndarray) and obj.dtype == np.complex128 and obj.ndim == 2:
                flags.add((case.raises, obj.flags.writeable))
    for kind in ("TypeError", "InternalError", "MemoryError", "KeyboardInterrupt"):
        assert {(kind, True), (kind, False)} <= flags, kind


# ---------------------------------------------------------------------------------------
# After a failure: inputs unchanged, the next call right


def state_of(obj):
    """What a call could change in one input, by value or by identity."""
    if isinstance(obj, np.ndarray):
        flags = {name: obj.flags[name] for name in ("WRITEABLE", "C_CONTIGUOUS",
                                                    "F_CONTIGUOUS", "OWNDATA", "ALIGNED")}
        content = (obj.tobytes() if obj.size <= 2**16
                   else obj.__array_interface__["data"][0])  # too big to read: a zero-stride view
        return ("array", obj.shape, obj.strides, obj.dtype.str, flags, content)
    if isinstance(obj, dict):
        return ("dict", [(id(key), id(value)) for key, value in dict.items(obj)])
    if isinstance(obj, list):
        return ("list", [id(item) for item in list.__iter__(obj)])
    if isinstance(obj, HELPER_TYPES):
        return ("fields", {field: id(value) for field, value in vars(obj).items()})
    return None  # tuples, numbers, strings: immutable


def assert_equal_results(got, expected):
    """Arrays bit for bit, dicts and str equal, tuples and lists item by item."""
    assert type(got) is type(expected)
    if isinstance(expected, (dict, str)):
        assert got == expected
        return
    if isinstance(expected, np.ndarray):
        assert got.dtype == expected.dtype and got.shape == expected.shape
        assert got.tobytes() == expected.tobytes()
        return
    assert len(got) == len(expected)
    for a, b in zip(got, expected):
        assert_equal_results(a, b)


@pytest.mark.parametrize("case", FAILING, ids=[case.id for case in FAILING])
def test_after_a_failure_the_inputs_are_unchanged_and_the_next_call_works(case):
    follow_up = SUCCESS[case.function]
    with quiet_stderr():
        expected = follow_up.make()()
        call = case.make()
        inputs = inputs_of(call)
        before = [(path, state_of(obj)) for obj, path in inputs]
        first_outcome(case, call)
        after = [(path, state_of(obj)) for obj, path in inputs]
        got = follow_up.make()()
    assert after == before
    assert_equal_results(got, expected)

