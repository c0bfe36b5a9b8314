"""zolva.pauli.expand: the Pauli decomposition by the fast transform, against tr(P_w M)/2^n
from the matrices and against tensors.expand on tensors.pauli_words."""

import numpy as np
import pytest

from zolva import pauli, tensors
from pauli_oracle import all_labels, matrix

RNG = np.random.default_rng(11)


def random_matrices(shape):
    return RNG.standard_normal(shape) + 1j * RNG.standard_normal(shape)


@pytest.mark.parametrize("n", [0, 1, 2, 3, 4])
def test_coefficients_are_traces_with_each_word(n):
    m = random_matrices((2**n, 2**n))
    c = pauli.expand(m)
    assert c.shape == (4**n,) and c.dtype == np.complex128
    words = [matrix(w) for w in all_labels(n, identity=True)] if n else [np.eye(1)]
    want = np.array([np.trace(w @ m) / 2**n for w in words])
    np.testing.assert_allclose(c, want, rtol=0, atol=1e-14 * np.linalg.norm(m))
    np.testing.assert_allclose(np.einsum("w,wij->ij", c, np.array(words)), m, atol=1e-13)


@pytest.mark.parametrize("n", [1, 2, 3, 5])
def test_equal_to_tensors_expand_on_pauli_words(n):
    m = random_matrices((3, 2**n, 2**n))
    c = pauli.expand(m)
    x, t = tensors.expand(m, tensors.pauli_words(n))
    scale = np.linalg.norm(m, axis=(1, 2))[:, None]
    assert np.all(np.abs(c[:, 1:] - x) <= 1e-14 * scale)
    assert np.all(np.abs(c[:, 0] - t) <= 1e-14 * scale[:, 0])


def test_words_give_unit_coefficients_exactly():
    n = 3
    words = all_labels(n, identity=True)
    c = pauli.expand(pauli.matrices(words))
    assert np.array_equal(c, np.eye(4**n))


@pytest.mark.parametrize("shape", [(2, 2), (0, 4, 4), (2, 3, 8, 8), (1, 1)])
def test_leading_dimensions_are_kept(shape):
    m = random_matrices(shape)
    c = pauli.expand(m)
    assert c.shape == shape[:-2] + (shape[-1] ** 2,)
    flat = m.reshape((-1,) + shape[-2:])
    for got, one in zip(c.reshape(-1, shape[-1] ** 2), flat):
        assert np.array_equal(got, pauli.expand(one))


@pytest.mark.parametrize("layout", ["fortran", "strided", "reversed", "broadcast", "real",
                                    "int-list"])
def test_any_layout_and_dtype(layout):
    m = random_matrices((8, 8))
    want = pauli.expand(m)
    if layout == "fortran":
        assert np.array_equal(pauli.expand(np.asfortranarray(m)), want)
    elif layout == "strided":
        wide = np.zeros((16, 16), complex)
        wide[::2, ::2] = m
        assert np.array_equal(pauli.expand(wide[::2, ::2]), want)
    elif layout == "reversed":
        assert np.array_equal(pauli.expand(m[::-1, ::-1].copy()), pauli.expand(m[::-1, ::-1]))
    elif layout == "broadcast":
        stack = np.broadcast_to(m, (2, 3, 8, 8))
        assert stack.strides[:2] == (0, 0)
        assert np.array_equal(pauli.expand(stack), np.broadcast_to(want, (2, 3, 64)))
    elif layout == "real":
        assert np.array_equal(pauli.expand(m.real), pauli.expand(m.real.astype(complex)))
    else:
        assert np.array_equal(pauli.expand([[1, 0], [0, 1]]), [1, 0, 0, 0])


def test_ten_qubits():
    m = random_matrices((1024, 1024))
    c = pauli.expand(m)
    # Parseval: sum |c|^2 2^n = ||M||^2.
    np.testing.assert_allclose(np.sum(np.abs(c) ** 2) * 1024, np.linalg.norm(m) ** 2, rtol=1e-12)
    w = 2 * 4**9 + 7  # some word: its coefficient from its own matrix
    label = "".join("IXYZ"[(w >> (2 * (9 - q))) & 3] for q in range(10))
    np.testing.assert_allclose(c[w], np.vdot(pauli.matrices(label)[0], m) / 1024, atol=1e-13)
