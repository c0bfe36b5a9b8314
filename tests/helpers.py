"""Small pieces shared by the test files: the Pauli basis, coefficient columns, the
check that a call ends with zolva's InternalError, and how a call ends in a child."""

import subprocess
import sys

import numpy as np
import pytest

SX = np.array([[0, 1], [1, 0]], dtype=np.complex128)
SY = np.array([[0, -1j], [1j, 0]], dtype=np.complex128)
SZ = np.array([[1, 0], [0, -1]], dtype=np.complex128)
PAULI = [SX, SY, SZ]


def column(*values):
    """A complex128 column of the given coefficients."""
    return np.array(values, dtype=np.complex128).reshape(-1, 1)


def is_internal_error(exc):
    """zolva's InternalError: a direct BaseException subclass, not an Exception."""
    cls = type(exc)
    return (
        cls.__name__ == "InternalError"
        and cls.__bases__ == (BaseException,)
        and not isinstance(exc, Exception)
    )


def assert_internal_error(fn, *args, **kwargs):
    """Calls fn and returns the InternalError it must raise, whose message names a cause."""
    with pytest.raises(BaseException) as info:
        fn(*args, **kwargs)
    assert is_internal_error(info.value), repr(info.value)
    assert str(info.value) != ""
    return info.value


class Index:
    """An integer-like object: only __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def outcome_in_child(setup, call, timeout=600):
    """How the statement `call` ends in a fresh interpreter after the statements `setup`:
    "returned" or the name of the exception it raised. A child the kernel kills fails."""
    script = (f"{setup}\ntry:\n    {call}\nexcept BaseException as error:\n"
              "    print(type(error).__name__)\nelse:\n    print('returned')\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=timeout)
    assert done.returncode == 0, f"{call} killed the process ({done.returncode})"
    return done.stdout.strip()
