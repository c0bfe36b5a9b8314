"""zolva.tensors.gellmann, pauli_words and spin against matrices written out with NumPy,
against the fixed generators they share their formulas with, and against QuTiP."""

import decimal
import fractions
import functools
import itertools
import warnings

import numpy as np
import pytest

import zolva
from zolva import tensors
from helpers import PAULI, SX, SY, SZ

EPS = np.finfo(np.float64).eps


def assert_stack(array, shape):
    assert type(array) is np.ndarray and array.dtype == np.complex128
    assert array.shape == shape
    assert array.flags.c_contiguous and array.flags.writeable


# ---------------------------------------------------------------------------------------
# Gell-Mann


def nested_gellmann(d):
    """The Hermitian Gell-Mann matrices in the nested textbook order, written out."""
    out = []
    for k in range(1, d):
        for j in range(k):
            symmetric = np.zeros((d, d), complex)
            symmetric[j, k] = symmetric[k, j] = 1
            antisymmetric = np.zeros((d, d), complex)
            antisymmetric[j, k], antisymmetric[k, j] = -1j, 1j
            out += [symmetric, antisymmetric]
        diagonal = [1.0] * k + [-float(k)] + [0.0] * (d - k - 1)
        out.append(np.sqrt(2 / (k * (k + 1))) * np.diag(diagonal).astype(complex))
    return np.array(out, dtype=complex).reshape(-1, d, d)


S3 = 1 / np.sqrt(3)
TEXTBOOK_LAMBDA = np.array([
    [[0, 1, 0], [1, 0, 0], [0, 0, 0]],
    [[0, -1j, 0], [1j, 0, 0], [0, 0, 0]],
    [[1, 0, 0], [0, -1, 0], [0, 0, 0]],
    [[0, 0, 1], [0, 0, 0], [1, 0, 0]],
    [[0, 0, -1j], [0, 0, 0], [1j, 0, 0]],
    [[0, 0, 0], [0, 0, 1], [0, 1, 0]],
    [[0, 0, 0], [0, 0, -1j], [0, 1j, 0]],
    [[S3, 0, 0], [0, S3, 0], [0, 0, -2 * S3]],
], dtype=complex)


@pytest.mark.parametrize("d", [1, 2, 3, 4, 7])
def test_gellmann_is_the_nested_textbook_basis(d):
    got = tensors.gellmann(d)
    assert_stack(got, (d * d - 1, d, d))
    assert np.array_equal(got, nested_gellmann(d))


def test_gellmann_of_two_and_three_are_pauli_and_lambda_1_to_8():
    assert np.array_equal(tensors.gellmann(2), np.array(PAULI))
    np.testing.assert_allclose(tensors.gellmann(3), TEXTBOOK_LAMBDA, rtol=0, atol=EPS)


@pytest.mark.parametrize("d", [2, 3, 5, 8])
def test_gellmann_is_hermitian_traceless_and_orthogonal(d):
    lam = tensors.gellmann(d)
    assert np.array_equal(lam, lam.conj().transpose(0, 2, 1))
    np.testing.assert_allclose(np.trace(lam, axis1=1, axis2=2), 0, atol=4 * EPS)
    gram = np.einsum("aij,bji->ab", lam, lam)
    np.testing.assert_allclose(gram, 2 * np.eye(d * d - 1), rtol=0, atol=8 * EPS)


@pytest.mark.parametrize("d", [2, 3, 4, 6])
def test_fixed_gen_gellmann_is_i_times_the_same_matrices(d):
    """Both come from one writer: i·λ of the fixed order, bit for bit up to the sign of
    zeros, is a permutation of i·gellmann(d)."""
    fixed = zolva.gen_gellmann(d)
    scaled = 1j * tensors.gellmann(d)
    matches = [[b for b, m in enumerate(scaled) if np.array_equal(f, m)] for f in fixed]
    assert all(len(found) == 1 for found in matches)
    assert sorted(found[0] for found in matches) == list(range(d * d - 1))


# ---------------------------------------------------------------------------------------
# Pauli words

LETTERS = {"I": np.eye(2, dtype=complex), "X": SX, "Y": SY, "Z": SZ}


def words_by_kron(n):
    """Every non-identity word in lexicographic label order, as Kronecker products."""
    labels = ["".join(p) for p in itertools.product("IXYZ", repeat=n)][1:]
    matrices = [functools.reduce(np.kron, (LETTERS[c] for c in label), np.eye(1))
                for label in labels]
    return labels, np.array(matrices, dtype=complex).reshape(-1, 2**n, 2**n)


@pytest.mark.parametrize("n", [0, 1, 2, 3, 4])
def test_pauli_words_are_the_kronecker_products_in_label_order(n):
    got = tensors.pauli_words(n)
    assert_stack(got, (4**n - 1, 2**n, 2**n))
    assert np.array_equal(got, words_by_kron(n)[1])


def test_pauli_words_of_one_qubit_are_the_pauli_matrices_and_two_start_ix():
    assert np.array_equal(tensors.pauli_words(1), np.array(PAULI))
    labels, _ = words_by_kron(2)
    assert labels[:4] == ["IX", "IY", "IZ", "XI"]
    words = tensors.pauli_words(2)
    assert np.array_equal(words[0], np.kron(np.eye(2), SX))
    assert np.array_equal(words[3], np.kron(SX, np.eye(2)))


# ---------------------------------------------------------------------------------------
# Spin


def qutip_jmat():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # e.g. "matplotlib not found"
        qutip = pytest.importorskip("qutip")
    return qutip.jmat


@pytest.mark.parametrize("twice_j", range(1, 41), ids=lambda t: f"j={t}/2")
def test_spin_equals_qutip_jmat(twice_j):
    jmat = qutip_jmat()
    j = twice_j / 2
    got = tensors.spin(j)
    assert_stack(got, (3, twice_j + 1, twice_j + 1))
    expected = np.array([jmat(j, axis).full() for axis in "xyz"])
    np.testing.assert_allclose(got, expected, rtol=0, atol=4 * EPS * (j + 1))


def test_spin_zero_is_three_one_by_one_zeros():
    got = tensors.spin(0)
    assert_stack(got, (3, 1, 1))
    assert np.array_equal(got, np.zeros((3, 1, 1)))


@pytest.mark.parametrize("j", [0.5, 1, 1.5, 4, 7.5, 12])
def test_spin_matrices_obey_su2(j):
    jx, jy, jz = tensors.spin(j)
    atol = 16 * EPS * j * j
    for a, b, c in [(jx, jy, jz), (jy, jz, jx), (jz, jx, jy)]:
        np.testing.assert_allclose(a @ b - b @ a, 1j * c, rtol=0, atol=atol)
    side = int(2 * j + 1)
    np.testing.assert_allclose(jx @ jx + jy @ jy + jz @ jz, j * (j + 1) * np.eye(side),
                               rtol=0, atol=atol)
    assert np.array_equal(np.diag(jz).real, j - np.arange(side))


@pytest.mark.parametrize("j", [0.5, 1, 2.5, 9])
def test_fixed_gen_su2_is_jz_jx_and_i_jy(j):
    """The fixed generator shares the ladder coefficient: its Jz, Jx and i·Jy are these."""
    jx, jy, jz = tensors.spin(j)
    fixed_z, fixed_x, fixed_iy = zolva.gen_su2(j)
    assert np.array_equal(fixed_z, jz)
    assert np.array_equal(fixed_x, jx)
    assert np.array_equal(fixed_iy, 1j * jy)


@pytest.mark.parametrize("j, same_as", [
    (2, 2), (2.5, 2.5), (fractions.Fraction(5, 2), 2.5), (np.float32(1.5), 1.5),
    (np.float16(0.5), 0.5), (np.int64(3), 3), (np.uint8(1), 1), (np.longdouble(3.5), 3.5),
    (decimal.Decimal("1.5"), 1.5), (True, 1), (-0.0, 0), (fractions.Fraction(4, 2), 2),
], ids=lambda v: repr(v))
def test_spin_takes_every_kind_of_half_integer(j, same_as):
    assert np.array_equal(tensors.spin(j), tensors.spin(float(same_as)))


# ---------------------------------------------------------------------------------------
# Weyl operators


def weyl_by_definition(d, phase):
    """D(a, b) = τ^(ab)·X^a·Z^b from matrix powers, τ = −e^(iπ/d) (1 for 'plain')."""
    shift = np.roll(np.eye(d), 1, axis=0)  # X|m> = |m+1>
    clock = np.diag(np.exp(2j * np.pi * np.arange(d) / d))
    tau = -np.exp(1j * np.pi / d) if phase == "symmetric" else 1
    return np.array([tau ** (a * b) * np.linalg.matrix_power(shift, a)
                     @ np.linalg.matrix_power(clock, b)
                     for a in range(d) for b in range(d)]).reshape(d * d, d, d)


def adjoint_sign(d, a, b):
    """The documented s of D(a, b)† = s·D(−a mod d, −b mod d), symmetric phase."""
    if d % 2 == 1 or a == 0 or b == 0:
        return 1
    return (-1) ** (a + b)


@pytest.mark.parametrize("phase", ["symmetric", "plain"])
@pytest.mark.parametrize("d", range(1, 8))
def test_weyl_is_the_definition(d, phase):
    got = tensors.weyl(d, phase=phase)
    assert_stack(got, (d * d, d, d))
    np.testing.assert_allclose(got, weyl_by_definition(d, phase), rtol=0, atol=64 * EPS)
    assert np.array_equal(got[0], np.eye(d))
    assert np.array_equal(np.count_nonzero(got, axis=1), np.ones((d * d, d)))


def test_weyl_default_phase_is_symmetric():
    assert np.array_equal(tensors.weyl(4), tensors.weyl(4, phase="symmetric"))


@pytest.mark.parametrize("phase", ["symmetric", "plain"])
@pytest.mark.parametrize("d", [2, 3, 4, 5, 6, 7, 12])
def test_weyl_operators_are_unitary_and_orthogonal(d, phase):
    w = tensors.weyl(d, phase=phase)
    eye = np.broadcast_to(np.eye(d), w.shape)
    np.testing.assert_allclose(w @ w.conj().transpose(0, 2, 1), eye, rtol=0, atol=8 * EPS)
    gram = np.einsum("pji,qji->pq", w.conj(), w)  # tr(D_p† D_q)
    np.testing.assert_allclose(gram, d * np.eye(d * d), rtol=0, atol=8 * d * EPS)


@pytest.mark.parametrize("d", [2, 3, 4, 5, 6, 7, 8])
def test_weyl_adjoint_follows_the_documented_rule(d):
    w = tensors.weyl(d)
    plain = tensors.weyl(d, phase="plain")
    omega = np.exp(2j * np.pi / d)
    for a, b in itertools.product(range(d), repeat=2):
        partner = (-a % d) * d + (-b % d)
        np.testing.assert_allclose(w[a * d + b].conj().T, adjoint_sign(d, a, b) * w[partner],
                                   rtol=0, atol=8 * EPS)
        np.testing.assert_allclose(plain[a * d + b].conj().T, omega ** (a * b) * plain[partner],
                                   rtol=0, atol=64 * EPS)


@pytest.mark.parametrize("d", [2, 3, 5, 6])
def test_gen_sylvester_order_maps_to_weyl_indices_as_documented(d):
    plain = tensors.weyl(d, phase="plain")
    pairs = [(1, 0), (0, 1)] + [(a % d, c % d) for a in range(1, d + 1) for c in range(1, d + 1)
                                if (a, c) not in ((1, d), (d, 1), (d, d))]
    fixed = zolva.gen_sylvester(d)
    assert len(fixed) == len(pairs)
    for matrix, (a, c) in zip(fixed, pairs):
        np.testing.assert_allclose(matrix, plain[a * d + c], rtol=0, atol=1e-14)

