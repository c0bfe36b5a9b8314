"""InternalError messages say what the caller did wrong, in the caller's terms, and keep
the category word that starts them."""

import numpy as np
import pytest

import zolva
from helpers import PAULI, assert_internal_error

NAN_IN_SECOND = [PAULI[0], np.array([[1, 0], [0, np.nan]], dtype=np.complex128)]
INF_PART = [np.array([[0, 1], [complex(0, np.inf), 0]]), PAULI[2]]
TWO_SIDES = [np.eye(2, dtype=np.complex128), np.eye(3, dtype=np.complex128)]


@pytest.mark.parametrize(
    "call, parts",
    [
        (lambda: zolva.gen_sylvester(0), ["index out of range", "d >= 1", "d = 0"]),
        (lambda: zolva.get_structure_constants([]), ["index out of range", "empty basis"]),
        (lambda: zolva.get_d_coefficients([]), ["index out of range", "empty basis"]),
        (lambda: zolva.get_structure_constants(NAN_IN_SECOND),
         ["invalid argument", "basis matrix 1", "NaN or infinite", "(1, 1)"]),
        (lambda: zolva.get_d_coefficients(INF_PART),
         ["invalid argument", "basis matrix 0", "NaN or infinite", "(1, 0)"]),
        (lambda: zolva.get_structure_constants(TWO_SIDES),
         ["shape mismatch", "basis matrices 0 (2x2) and 1 (3x3)"]),
        (lambda: zolva.get_d_coefficients([np.ones((2, 3), np.complex128)]),
         ["shape mismatch", "basis matrix 0 is 2x3"]),
    ],
)
def test_message_names_the_cause_in_caller_terms(call, parts):
    message = str(assert_internal_error(call))
    assert message.startswith(parts[0])
    for part in parts[1:]:
        assert part in message, message
    assert "18446744073709551615" not in message and "INFO = -4:" not in message


def test_single_non_finite_generator_still_has_no_pair_to_expand():
    # One generator has no commutator pair, so nothing is solved and nothing fails.
    assert zolva.get_structure_constants([NAN_IN_SECOND[1]]) == {}
