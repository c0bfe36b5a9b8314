"""zolva.tensors.expand against matrices built from known coefficients and a per-matrix
NumPy least-squares reference: the identity part, the span check, the relative cut-off,
rank and conditioning as in the structure tensors, the shapes of one matrix and of a
stack; and the recipes it serves (Bloch vectors, a Lindblad generator in Bloch form)
against direct matrix computations."""

import re

import numpy as np
import pytest

from zolva import tensors
from helpers import SX, SY, SZ

EPS = np.finfo(np.float64).eps
I2 = np.eye(2, dtype=complex)


def recombination(basis, seed):
    """A random complex recombination of the rows of `basis`: a non-orthogonal basis of
    the same span, expanded by the dense method."""
    rng = np.random.default_rng(seed)
    n = len(basis)
    r = rng.normal(size=(n, n)) + 1j * rng.normal(size=(n, n))
    return np.einsum("ab,bij->aij", r, basis)


def random_coefficients(shape, seed):
    rng = np.random.default_rng(seed)
    return rng.normal(size=shape) + 1j * rng.normal(size=shape)


def identity_in_span(basis):
    d = basis.shape[1]
    columns = basis.reshape(len(basis), -1).T
    return np.linalg.matrix_rank(np.column_stack([columns, np.eye(d).ravel()])) == len(basis)


def lstsq_reference(matrices, basis):
    """(x, t) of each matrix by one NumPy least-squares solve against [B, I]."""
    n, d, _ = basis.shape
    columns = np.column_stack([basis.reshape(n, d * d).T, np.eye(d).ravel()])
    if identity_in_span(basis):
        columns = columns[:, :n]
    solution = np.linalg.lstsq(columns, matrices.reshape(len(matrices), d * d).T, rcond=None)[0]
    t = solution[n] if solution.shape[0] > n else np.zeros(len(matrices))
    return solution[:n].T, t


BASES = {
    "gellmann-3": tensors.gellmann(3),  # sparse orthogonal, identity added
    "gellmann-8": tensors.gellmann(8),
    "pauli-words-2": tensors.pauli_words(2),
    "weyl-4-traceless": tensors.weyl(4)[1:],
    "weyl-3-whole": tensors.weyl(3),  # the identity is D(0, 0): t stays 0 (dense)
    "weyl-5-whole": tensors.weyl(5),  # likewise, sparse orthogonal
    "recombined-gellmann-3": recombination(tensors.gellmann(3), 1),  # dense
    "spin-1": tensors.spin(1),  # a subspace: only its span is rebuilt
    "gellmann-3-times-hbar": 1.054571817e-34 * tensors.gellmann(3),
    "identity-and-z": np.array([I2, SZ]),
}


@pytest.mark.parametrize("basis", list(BASES.values()), ids=list(BASES))
def test_matrices_in_the_span_give_back_their_coefficients(basis):
    n, d, _ = basis.shape
    with_identity = not identity_in_span(basis)
    x_true = random_coefficients((20, n), seed=n)
    t_true = random_coefficients(20, seed=d) if with_identity else np.zeros(20)
    matrices = np.einsum("jk,kab->jab", x_true, basis) + t_true[:, None, None] * np.eye(d)
    x, t = tensors.expand(matrices, basis)
    norms = np.linalg.norm(matrices, axis=(1, 2))
    rebuilt = np.einsum("jk,kab->jab", x, basis) + t[:, None, None] * np.eye(d)
    assert (np.linalg.norm(rebuilt - matrices, axis=(1, 2)) <= 1e-12 * norms).all()
    generator_norms = np.linalg.norm(basis, axis=(1, 2))
    np.testing.assert_allclose(x * generator_norms, x_true * generator_norms, rtol=0,
                               atol=1e-12 * norms.max())
    np.testing.assert_allclose(t, t_true, rtol=0, atol=1e-12 * norms.max())
    if not with_identity:
        assert np.array_equal(t, np.zeros(20))


@pytest.mark.parametrize("basis", [tensors.gellmann(4), recombination(tensors.gellmann(2), 2),
                                   tensors.spin(1.5), tensors.weyl(3)[1:5]],
                         ids=["gellmann-4", "recombined-pauli", "spin-3/2", "weyl-3-part"])
def test_projection_equals_the_least_squares_reference(basis):
    """Any matrices, with check_span=False: the least-squares projection, as NumPy finds it."""
    d = basis.shape[1]
    matrices = random_coefficients((6, d, d), seed=7)
    x, t = tensors.expand(matrices, basis, check_span=False)
    expected_x, expected_t = lstsq_reference(matrices, basis)
    scale = np.linalg.norm(matrices, axis=(1, 2))[:, None] / np.linalg.norm(basis, axis=(1, 2))
    np.testing.assert_allclose(x / scale, expected_x / scale, rtol=0, atol=1e-12)
    np.testing.assert_allclose(t, expected_t, rtol=0, atol=1e-12 * scale.max())


def test_gellmann_coefficients_are_the_traces():
    """x_k = tr(λ_k M)/2 and t = tr(M)/d, for the textbook normalisation."""
    lam = tensors.gellmann(5)
    matrices = random_coefficients((4, 5, 5), seed=3)
    x, t = tensors.expand(matrices, lam)
    np.testing.assert_allclose(x, np.einsum("kab,jba->jk", lam, matrices) / 2, rtol=0,
                               atol=1e-14)
    np.testing.assert_allclose(t, np.trace(matrices, axis1=1, axis2=2) / 5, rtol=0, atol=1e-14)


# ---------------------------------------------------------------------------------------
# The span check


def numbers_in(text):
    return [float(x) for x in re.findall(r"[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?", text)]


@pytest.mark.parametrize("matrices, name, outside", [
    (SX, "the matrix", ...),  # one matrix
    (np.array([SZ, I2 + 3 * SZ, SX, SY]), "matrices[2]", 2),  # the first outside
], ids=["one", "stack"])
def test_matrix_outside_the_span_is_named_with_its_residual_and_the_way_out(matrices, name,
                                                                            outside):
    basis = np.array([SZ])  # span(Z, I): the diagonal matrices
    with pytest.raises(ValueError) as info:
        tensors.expand(matrices, basis)
    message = str(info.value)
    assert message.startswith(name + " lies outside the span"), message
    assert "check_span=False" in message
    assert 1.0 in numbers_in(message)  # X lies wholly outside: relative residual 1
    x, t = tensors.expand(matrices, basis, check_span=False)
    assert np.array_equal(x[outside], [0]) and t[outside] == 0  # its projection is 0


@pytest.mark.parametrize("rtol, accepted", [(1e-10, False), (1e-7, False), (2e-6, True)])
def test_span_check_is_relative_to_the_norm_of_the_matrix(rtol, accepted):
    """‖1e-6·X‖ / ‖Z + 1e-6·X‖ ≈ 1e-6: inside only for an rtol above that, at any scale."""
    for scale in (1e-30, 1.0, 1e30):
        matrix = scale * (SZ + 1e-6 * SX)
        if accepted:
            x, t = tensors.expand(matrix, np.array([SZ]), rtol=rtol)
            np.testing.assert_allclose(x, [scale], rtol=1e-15)
        else:
            with pytest.raises(ValueError, match="outside the span"):
                tensors.expand(matrix, np.array([SZ]), rtol=rtol)


# ---------------------------------------------------------------------------------------
# Cut-off: relative, invariant under rescaling


@pytest.mark.parametrize("rtol, kept", [(1e-10, True), (9e-7, True), (1.1e-6, False)])
def test_cut_off_is_relative_to_the_norms(rtol, kept):
    """|x_X|·‖X‖ = 1e-6·√2 against rtol·‖Z + 1e-6 X‖ ≈ rtol·√2: the line is at rtol = 1e-6."""
    basis = np.array(tensors.gellmann(2))
    matrix = SZ + 1e-6 * SX
    for s_matrix, s_basis in [(1.0, 1.0), (1e-30, 1.0), (1e30, 1e-12), (1.0, 1e20)]:
        x, t = tensors.expand(s_matrix * matrix, s_basis * basis, rtol=rtol)
        assert t == 0 and x[1] == 0
        np.testing.assert_allclose(x[2], s_matrix / s_basis, rtol=1e-14)
        if kept:
            np.testing.assert_allclose(x[0], 1e-6 * s_matrix / s_basis, rtol=1e-9)
        else:
            assert x[0] == 0


def test_scaling_single_generators_scales_their_coefficients_only():
    basis = recombination(tensors.gellmann(3), 4)
    s = np.logspace(-12, 12, 8)
    matrices = random_coefficients((5, 3, 3), seed=5)
    x, t = tensors.expand(matrices, basis)
    scaled_x, scaled_t = tensors.expand(matrices, basis * s[:, None, None])
    np.testing.assert_allclose(scaled_x * s, x, rtol=1e-11)
    np.testing.assert_allclose(scaled_t, t, rtol=1e-11)


def test_zero_matrices_expand_to_zero():
    x, t = tensors.expand(np.zeros((3, 3, 3)), recombination(tensors.gellmann(3), 6))
    assert np.array_equal(x, np.zeros((3, 8))) and np.array_equal(t, np.zeros(3))


# ---------------------------------------------------------------------------------------
# Rank and conditioning, as in the structure tensors


@pytest.mark.parametrize("basis, rank", [
    (np.array([SX, SY, SX]), 2),
    (np.array([SX, 2 * SX]), 1),
    (np.zeros((2, 2, 2)), 0),
], ids=["repeated", "multiple", "zeros"])
def test_dependent_basis_is_a_value_error_naming_the_rank(basis, rank):
    with pytest.raises(ValueError, match="rank") as info:
        tensors.expand(SZ, basis)
    assert rank in numbers_in(str(info.value))


def test_ill_conditioned_basis_is_a_value_error_naming_the_condition_number():
    basis = np.array([SX, SX + 1e-9 * SY, SZ])
    with pytest.raises(ValueError, match="condition number is") as info:
        tensors.expand(SZ, basis)
    assert any(1e8 < x < 1e11 for x in numbers_in(str(info.value))), str(info.value)
    x, t = tensors.expand(SZ, basis, rtol=1e-3)  # far enough from rounding
    np.testing.assert_allclose(x, [0, 0, 1], atol=1e-9)


def test_small_generators_are_not_taken_for_dependent():
    x, t = tensors.expand(SY, np.array([SX, 1e-12 * SY, SZ]))
    np.testing.assert_allclose(x, [0, 1e12, 0], rtol=1e-14)


@pytest.mark.parametrize("matrix, basis, message", [
    (np.full((2, 2), 1e308), np.array([SX]), r"^the matrix is too large: its norm overflows$"),
    (1e300 * SX, np.array([1e-300 * SX]), r"^the coefficients of the matrix overflow$"),
], ids=["norm", "coefficients"])
def test_overflow_is_a_value_error(matrix, basis, message):
    with pytest.raises(ValueError, match=message):
        tensors.expand(matrix, basis, check_span=False)


# ---------------------------------------------------------------------------------------
# Shapes


@pytest.mark.parametrize("matrices, x_shape, t_shape", [
    (SZ, (3,), ()),
    ([[1, 0], [0, 1]], (3,), ()),
    (np.array([SZ]), (1, 3), (1,)),
    (np.zeros((0, 2, 2)), (0, 3), (0,)),
    (np.broadcast_to(SX, (5, 2, 2)), (5, 3), (5,)),
], ids=["one", "nested-list", "stack-of-one", "empty-stack", "broadcast-stack"])
def test_shapes_of_one_matrix_and_of_a_stack(matrices, x_shape, t_shape):
    x, t = tensors.expand(matrices, tensors.gellmann(2))
    assert type(x) is np.ndarray and x.dtype == np.complex128 and x.shape == x_shape
    assert x.flags.c_contiguous and x.flags.writeable
    if t_shape == ():
        assert type(t) is np.complex128
    else:
        assert type(t) is np.ndarray and t.dtype == np.complex128 and t.shape == t_shape


def test_a_stack_gives_each_matrix_its_own_expansion():
    basis = recombination(tensors.gellmann(3), 8)
    matrices = random_coefficients((7, 3, 3), seed=9)
    x, t = tensors.expand(matrices, basis, check_span=False)
    for j, matrix in enumerate(matrices):
        one_x, one_t = tensors.expand(matrix, basis, check_span=False)
        np.testing.assert_allclose(one_x, x[j], rtol=0, atol=1e-13 * np.abs(x).max())
        np.testing.assert_allclose(one_t, t[j], rtol=0, atol=1e-13 * np.abs(x).max())


# ---------------------------------------------------------------------------------------
# Recipes: Bloch vectors, purity, a Lindblad generator in Bloch form


def test_bloch_vector_and_purity_of_random_qutrit_states():
    rng = np.random.default_rng(11)
    lam = tensors.gellmann(3)
    for _ in range(5):
        a = rng.normal(size=(3, 3)) + 1j * rng.normal(size=(3, 3))
        rho = a @ a.conj().T
        rho /= np.trace(rho)
        b, t = tensors.expand(rho, lam)
        assert abs(t - 1 / 3) < 1e-15 and np.abs(b.imag).max() < 1e-15
        np.testing.assert_allclose(t * np.eye(3) + np.einsum("k,kij->ij", b, lam), rho,
                                   rtol=0, atol=1e-15)
        purity = 3 * t.real**2 + 2 * b.real @ b.real  # tr(λa λb) = 2δab
        assert abs(purity - np.trace(rho @ rho).real) < 1e-14


def lindblad(h, jumps):
    def generator(rho):
        out = -1j * (h @ rho - rho @ h)
        for jump in jumps:
            dagger = jump.conj().T
            out += jump @ rho @ dagger - 0.5 * (dagger @ jump @ rho + rho @ dagger @ jump)
        return out
    return generator


@pytest.mark.parametrize("seed", [0, 1, 2])
def test_lindblad_generator_in_bloch_form_follows_the_matrix_evolution(seed):
    """d b/dt = G b + g from the expansions of L(I/3) and L(λ_l); b(t) against ρ(t) from
    the matrix exponential of the Liouvillian acting on vec(ρ)."""
    rng = np.random.default_rng(seed)
    lam = tensors.gellmann(3)
    h = np.einsum("k,kij->ij", rng.normal(size=8), lam)
    jumps = [0.3 * (rng.normal(size=(3, 3)) + 1j * rng.normal(size=(3, 3))) for _ in range(2)]
    generator = lindblad(h, jumps)
    x, t = tensors.expand(np.array([generator(m) for m in [np.eye(3) / 3, *lam]]), lam)
    np.testing.assert_allclose(t, 0, atol=1e-14)  # trace preserving
    np.testing.assert_allclose(x.imag, 0, atol=1e-14)  # Hermiticity preserving
    g, big_g = x[0].real, x[1:].T.real

    liouvillian = np.array([generator(e.reshape(3, 3)).ravel() for e in np.eye(9)]).T
    affine = np.zeros((9, 9))
    affine[:8, :8], affine[:8, 8] = big_g, g
    rho0 = np.diag([0.0, 0.2, 0.8]).astype(complex)
    b0, _ = tensors.expand(rho0, lam)
    for time in (0.3, 1.0, 4.0):
        rho = (expm(time * liouvillian) @ rho0.ravel()).reshape(3, 3)
        b = (expm(time * affine) @ np.append(b0.real, 1.0))[:8]
        np.testing.assert_allclose(np.eye(3) / 3 + np.einsum("k,kij->ij", b, lam), rho,
                                   rtol=0, atol=1e-12)


def expm(a):
    """exp(a) by scaling and squaring of a Taylor series, enough for these small norms."""
    squarings = max(0, int(np.ceil(np.log2(max(np.abs(a).sum(axis=1).max(), 1e-300)))) + 1)
    scaled = a / 2**squarings
    term = np.eye(len(a), dtype=np.result_type(a, float))
    total = term.copy()
    for k in range(1, 30):
        term = term @ scaled / k
        total = total + term
    for _ in range(squarings):
        total = total @ total
    return total
