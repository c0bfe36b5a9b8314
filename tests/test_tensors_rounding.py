"""How the array interface tells rounding from structure at its defaults: ordinary
non-orthogonal bases are analysed, noise never becomes an entry, a small true coefficient
survives, the identity inside a basis is found there, and an underflowing coefficient is no
entry. The reference is an exact least-squares solve in 60-digit arithmetic (mpmath)."""

import numpy as np
import pytest

from zolva import tensors

mp = pytest.importorskip("mpmath")

U = 2.0**-53


def random_traceless(d, seed, hermitian=True):
    rng = np.random.default_rng(seed)
    n = d * d - 1
    a = rng.normal(size=(n, d, d)) + 1j * rng.normal(size=(n, d, d))
    if hermitian:
        a = a + a.conj().transpose(0, 2, 1)
    return a - np.trace(a, axis1=1, axis2=2)[:, None, None] / d * np.eye(d)


def exact_coefficients(basis, products, with_identity):
    """Least squares of each product in the basis (and I), by normal equations at 60 digits
    from the basis as stored: every digit shown is the exact solution's."""
    n, d, _ = basis.shape
    with mp.workdps(60):
        columns = [[mp.mpc(complex(z)) for z in b.ravel()] for b in basis]
        if with_identity:
            columns.append([mp.mpc(1) if p % (d + 1) == 0 else mp.mpc(0) for p in range(d * d)])
        m = mp.matrix(columns).T
        mh = m.transpose_conj()
        gram_inverse = mp.inverse(mh * m)
        solutions = []
        for product in products:
            solutions.append(gram_inverse * (mh * product))
        return [[complex(y[k]) for k in range(len(y))] for y in solutions]


def exact_products(basis, pairs, anticommutator):
    d = basis.shape[1]
    out = []
    with mp.workdps(60):
        mats = {k: mp.matrix([[mp.mpc(complex(z)) for z in row] for row in basis[k]])
                for pair in pairs for k in pair}
        for i, j in pairs:
            p = mats[i] * mats[j] + (1 if anticommutator else -1) * (mats[j] * mats[i])
            out.append(mp.matrix([p[r, c] for r in range(d) for c in range(d)]))
    return out


def nearly_parallel_gellmann(eps):
    """Gell-Mann su(3) with λ2 replaced by λ1 + eps·λ2: condition number about 2/eps, and
    most structure constants exactly zero."""
    lam = tensors.gellmann(3)
    basis = lam.copy()
    basis[1] = lam[0] + eps * lam[1]
    return basis


@pytest.mark.parametrize("anticommutator", [False, True], ids=["commutators", "anticommutators"])
@pytest.mark.parametrize("eps", [1e-2, 1e-4, 1e-6], ids=["eps-1e-2", "eps-1e-4", "eps-1e-6"])
def test_ill_conditioned_basis_keeps_exact_zeros_and_true_coefficients(eps, anticommutator):
    basis = nearly_parallel_gellmann(eps)
    n = len(basis)
    if anticommutator:
        got, _ = tensors.anticommutator_constants(basis)
    else:
        got = tensors.structure_constants(basis)
    pairs = [(i, j) for i in range(n) for j in range(n)]
    exact = exact_coefficients(basis, exact_products(basis, pairs, anticommutator),
                               anticommutator)
    norms = np.linalg.norm(basis.reshape(n, -1), axis=1)
    for (i, j), y in zip(pairs, exact):
        for k in range(n):
            scale = norms[k] / (norms[i] * norms[j])  # the normalised basis's coefficients
            if abs(y[k]) * scale < 1e-30:
                assert got[i, j, k] == 0, (i, j, k, got[i, j, k])
            else:
                assert got[i, j, k] != 0, (i, j, k, y[k])
                # Backward-stable least squares: u·κ of the coefficients' size, with room.
                assert abs(got[i, j, k] - y[k]) * scale <= 1e3 * U * (2 / eps) * (1 + abs(y[k]) * scale)


@pytest.mark.parametrize("d, seed", [(4, 0), (6, 1), (8, 2)], ids=["su4", "su6", "su8"])
def test_random_hermitian_bases_are_analysed_at_the_defaults(d, seed):
    basis = random_traceless(d, seed)
    n = len(basis)
    c = tensors.structure_constants(basis)
    a, t = tensors.anticommutator_constants(basis)
    x, t0 = tensors.expand(basis[0] @ basis[1] - basis[1] @ basis[0], basis)
    np.testing.assert_allclose(x, c[0, 1], rtol=0, atol=1e-11 * np.max(np.abs(x)))
    assert t0 == 0
    pairs = [(0, 1), (n - 1, 2)]
    for anticommutator, tensor in [(False, c), (True, a)]:
        exact = exact_coefficients(basis, exact_products(basis, pairs, anticommutator),
                                   anticommutator)
        for (i, j), y in zip(pairs, exact):
            scale = np.linalg.norm(np.concatenate([tensor[i, j], t[i, j:j + 1]
                                                   if anticommutator else []]))
            assert np.max(np.abs(tensor[i, j] - y[:n])) <= 1e-11 * scale


def test_condition_number_near_a_million_is_analysed_and_accurate():
    basis = nearly_parallel_gellmann(2e-6)  # κ about 1e6
    c = tensors.structure_constants(basis)
    pairs = [(0, 1), (1, 3), (2, 6)]
    exact = exact_coefficients(basis, exact_products(basis, pairs, False), False)
    for (i, j), y in zip(pairs, exact):
        np.testing.assert_allclose(c[i, j], y, rtol=0, atol=1e-8 * np.max(np.abs(y)))


def test_hopelessly_ill_conditioned_basis_is_refused_naming_its_condition_number():
    basis = nearly_parallel_gellmann(1e-12)
    for analysis in (tensors.structure_constants, tensors.anticommutator_constants,
                     lambda b: tensors.expand(b[0], b)):
        with pytest.raises(ValueError, match=r"too ill-conditioned: its condition number is"):
            analysis(basis)


@pytest.mark.parametrize("small", [1e-11, 1e-13], ids=["1e-11", "1e-13"])
def test_a_small_true_coefficient_survives_the_default_cut_off(small):
    lam = tensors.gellmann(3)
    x, t = tensors.expand(lam[0] + small * lam[1], lam)
    assert x[1] == pytest.approx(small, rel=1e-3)
    assert np.count_nonzero(x) == 2 and t == 0
    # An explicit rtol is still a cut-off of its own.
    x, _ = tensors.expand(lam[0] + small * lam[1], lam, rtol=1e-10)
    assert x[1] == 0


def test_rounding_noise_stays_out_of_well_conditioned_tables():
    # Gell-Mann su(5): f and d have many exact zeros; every one stays exactly zero.
    lam = tensors.gellmann(5)
    c = tensors.structure_constants(lam)
    a, t = tensors.anticommutator_constants(lam)
    assert np.count_nonzero(c) == np.count_nonzero(np.round(c, 9))
    assert np.count_nonzero(a) == np.count_nonzero(np.round(a, 9))
    assert np.count_nonzero(t) == len(lam)


def kron(*factors):
    out = np.eye(1)
    for f in factors:
        out = np.kron(out, f)
    return out


I2 = np.eye(2)
X = np.array([[0, 1], [1, 0]], complex)
Y = np.array([[0, -1j], [1j, 0]])
Z = np.diag([1.0, -1.0]).astype(complex)


@pytest.mark.parametrize("place", [0, 2, 3], ids=["first", "middle", "last"])
@pytest.mark.parametrize("check_closure", [True, False], ids=["closure", "no-closure"])
def test_identity_inside_the_basis_is_carried_by_a(place, check_closure):
    words = [kron(I2, I2, X), kron(I2, I2, Y), kron(I2, I2, Z)]
    words.insert(place, np.eye(8, dtype=complex))
    basis = np.array(words)
    if check_closure:
        a, t = tensors.anticommutator_constants(basis)
    else:
        a, t = tensors.anticommutator_constants(basis, check_closure=False)
    assert np.all(t == 0)
    # {P, P} = 2 I for each word P, and {I, P} = 2 P.
    for i in range(4):
        expected = np.zeros(4, complex)
        expected[place] = 2
        np.testing.assert_allclose(a[i, i], expected, atol=1e-14)
        expected = np.zeros(4, complex)
        expected[i] = 2
        np.testing.assert_allclose(a[place, i], expected, atol=1e-14)


def test_identity_inside_random_word_sets_is_found():
    rng = np.random.default_rng(3)
    paulis = [I2, X, Y, Z]
    for _ in range(40):
        codes = {tuple(rng.integers(0, 4, size=3)) for _ in range(6)} - {(0, 0, 0)}
        words = [kron(*(paulis[q] for q in c)) for c in sorted(codes)]
        words.insert(int(rng.integers(0, len(words) + 1)), np.eye(8, dtype=complex))
        a, t = tensors.anticommutator_constants(np.array(words), check_closure=False)
        assert np.all(t == 0)


def test_coefficients_that_underflow_are_no_entries():
    # {P, P} = 2·10^-600 I: t underflows to zero, where A and C stay representable.
    basis = tensors.pauli_words(2) * 1e-300
    (a_index, a_value), (t_index, t_value) = tensors.anticommutator_constants(basis, sparse=True)
    assert t_index.shape == (0, 2) and len(t_value) == 0
    assert len(a_value) > 0 and np.all(a_value != 0)
    index, value = tensors.structure_constants(basis, sparse=True)
    assert len(value) == 120 and np.all(value != 0)


def test_an_empty_row_range_returns_at_once_whatever_the_basis():
    d = 12
    basis = random_traceless(d, 4, hermitian=False)
    for analysis in (tensors.structure_constants, tensors.anticommutator_constants):
        out = analysis(basis, rows=(5, 5))
        first = out[0] if isinstance(out, tuple) else out
        assert first.shape == (0, len(basis), len(basis))
    # A dependent basis too: an empty block has nothing to expand.
    dependent = np.concatenate([basis, basis[:1]])
    assert tensors.structure_constants(dependent, rows=(0, 0)).shape == (0, len(dependent),
                                                                          len(dependent))


def test_rtol_none_is_the_default():
    lam = tensors.gellmann(3)
    np.testing.assert_array_equal(tensors.structure_constants(lam, rtol=None),
                                  tensors.structure_constants(lam))
