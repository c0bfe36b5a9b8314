"""tensors.lie_closure: the dimension, the span and the order of the closure against a plain
breadth-first reference in NumPy, on the families users meet (Ising and Heisenberg chains,
su(d) from two elements, spin generators, block-diagonal algebras with a centre, the
complex case), the orthonormal basis fit for the other analyses, and the options."""

import functools

import numpy as np
import pytest

from zolva import tensors

I2 = np.eye(2, dtype=complex)
X = np.array([[0, 1], [1, 0]], complex)
Y = np.array([[0, -1j], [1j, 0]])
Z = np.diag([1.0, -1.0]).astype(complex)


def on(n, factors):
    """The n-qubit operator with factors[q] on qubit q (identity elsewhere)."""
    return functools.reduce(np.kron, [factors.get(q, I2) for q in range(n)])


def tfim(n, summed):
    bonds = [on(n, {q: Z, q + 1: Z}) for q in range(n - 1)]
    fields = [on(n, {q: X}) for q in range(n)]
    if summed:
        return np.array([sum(bonds), sum(fields)])
    return np.array(bonds + fields)


def xxz(n, delta):
    return np.array([on(n, {q: X, q + 1: X}) + on(n, {q: Y, q + 1: Y})
                     + delta * on(n, {q: Z, q + 1: Z}) for q in range(n - 1)])


def random_hermitian(d, rng):
    a = rng.normal(size=(d, d)) + 1j * rng.normal(size=(d, d))
    h = a + a.conj().T
    return h - np.trace(h) / d * np.eye(d)


def random_pair(d):
    rng = np.random.default_rng(d)
    return np.array([random_hermitian(d, rng), random_hermitian(d, rng)])


def reference_closure(generators):
    """Plain breadth first over real (Hermitian, anti-Hermitian) or complex spans, each
    candidate orthogonalised twice against all found, new above 1e-9 of its norm (of the
    unit elements' norms, for commutators: one that cancels to nothing is rounding)."""
    generators = np.asarray(generators, dtype=complex)
    hermitian = all(np.allclose(g, g.conj().T) for g in generators)
    anti = not hermitian and all(np.allclose(g, -g.conj().T) for g in generators)
    real = hermitian or anti

    def vec(m):
        v = m.ravel()
        return np.concatenate([v.real, v.imag]) if real else v

    found, vectors = [], []

    def add(m, formed=0.0):
        v = vec(m)
        norm = max(np.linalg.norm(v), formed)
        if norm == 0:
            return False
        for _ in range(2):
            for q in vectors:
                v = v - np.vdot(q, v) * q
        if np.linalg.norm(v) <= 1e-9 * norm:
            return False
        v = v / np.linalg.norm(v)
        vectors.append(v)
        half = v[: v.size // 2] + 1j * v[v.size // 2:] if real else v
        found.append(half.reshape(m.shape))
        return True

    gens = [g for g in generators if add(g)]
    gens = list(found)
    frontier = list(found)
    while frontier:
        nxt = []
        for x in frontier:
            for g in gens:
                c = x @ g - g @ x
                if hermitian:
                    c = 1j * c
                if add(c, formed=1.0):
                    nxt.append(found[-1])
        frontier = nxt
    return np.array(found)


def projector(basis):
    """The orthogonal projector onto the complex span of the basis, from its vectors."""
    v = basis.reshape(len(basis), -1).T
    q, _ = np.linalg.qr(v)
    return q @ q.conj().T


CASES = {
    **{f"tfim-terms-{n}": (lambda n=n: tfim(n, False), n * (2 * n - 1)) for n in (2, 3, 4, 5)},
    **{f"tfim-sums-{n}": (lambda n=n: tfim(n, True), None) for n in (2, 3, 4, 5, 6)},
    **{f"heisenberg-{n}": (lambda n=n: xxz(n, 1.0), None) for n in (3, 4, 5)},
    **{f"xxz-{n}": (lambda n=n: xxz(n, 0.5), None) for n in (3, 4)},
    "paulis-2": (lambda: np.array([on(2, {0: a, 1: b}) for a in (I2, X, Y, Z)
                                   for b in (I2, X, Y, Z)][1:]), 15),
    **{f"su{d}-random-pair": (lambda d=d: random_pair(d), d * d - 1) for d in (2, 3, 5, 8)},
    **{f"spin-{j}": (lambda j=j: tensors.spin(j)[[0, 2]], 3) for j in (0.5, 1, 2.5, 5)},
    "single": (lambda: np.array([X + 0.5 * Z]), 1),
    "commuting": (lambda: np.array([np.diag([1, 2, 3.0]), np.diag([0, 1, 0.0]),
                                    np.diag([1, 3, 3.0])]).astype(complex), 2),
    "non-hermitian": (lambda: np.array([[[0, 1], [0, 0]], [[0, 0], [1, 0]]], complex), 3),
    "anti-hermitian": (lambda: 1j * np.array([X, Z]), 3),
}


def block_pair():
    """Two random elements of u(2) + u(2) + u(1) on blocks of sides 2, 2 and 1: su(2) + su(2)
    with a centre from their traces."""
    rng = np.random.default_rng(7)
    out = []
    for _ in range(2):
        m = np.zeros((5, 5), complex)
        for start, side in [(0, 2), (2, 2), (4, 1)]:
            a = rng.normal(size=(side, side)) + 1j * rng.normal(size=(side, side))
            m[start:start + side, start:start + side] = a + a.conj().T
        out.append(m)
    return np.array(out)


CASES["block-diagonal"] = (block_pair, None)


def interleaved_blocks(kind):
    """Two random matrices on the classes {0, 3, 5}, {1, 4} and {2} of indices (blocks up
    to a permutation that interleaves them) of the kind given."""
    rng = np.random.default_rng(11)
    out = []
    for _ in range(2):
        m = np.zeros((6, 6), complex)
        for block in [(0, 3, 5), (1, 4), (2,)]:
            a = rng.normal(size=(len(block),) * 2) + 1j * rng.normal(size=(len(block),) * 2)
            m[np.ix_(block, block)] = {"hermitian": a + a.conj().T,
                                       "anti-hermitian": a - a.conj().T, "complex": a}[kind]
        out.append(m)
    return np.array(out)


for _kind in ("hermitian", "anti-hermitian", "complex"):
    CASES[f"interleaved-blocks-{_kind}"] = (lambda kind=_kind: interleaved_blocks(kind), None)


@pytest.mark.parametrize("name", list(CASES))
def test_dimension_span_and_order_match_the_reference(name):
    make, dimension = CASES[name]
    generators = make()
    basis = tensors.lie_closure(generators)
    reference = reference_closure(generators)
    assert len(basis) == len(reference)
    if dimension is not None:
        assert len(basis) == dimension
    np.testing.assert_allclose(projector(basis), projector(reference), atol=1e-10)
    # Breadth first, the same order: each prefix spans what the reference's prefix spans.
    for k in range(1, len(basis) + 1, max(1, len(basis) // 5)):
        np.testing.assert_allclose(projector(basis[:k]), projector(reference[:k]), atol=1e-9)
    # Orthonormal, of the kind of the input.
    gram = np.einsum("aij,bij->ab", basis.conj(), basis)
    np.testing.assert_allclose(gram, np.eye(len(basis)), atol=1e-14 * len(basis))
    if all(np.allclose(g, g.conj().T) for g in generators):
        np.testing.assert_array_equal(basis, basis.conj().transpose(0, 2, 1))


@pytest.mark.parametrize("name", ["tfim-sums-4", "heisenberg-4", "su5-random-pair",
                                  "block-diagonal", "non-hermitian"])
def test_the_basis_is_closed_and_fit_for_the_other_analyses(name):
    basis = tensors.lie_closure(CASES[name][0]())
    c = tensors.structure_constants(basis)  # the closure check at its default
    for i, j in [(0, 1), (len(basis) - 1, 0), (len(basis) // 2, len(basis) - 1)]:
        rebuilt = np.einsum("k,kab->ab", c[i, j], basis)
        np.testing.assert_allclose(rebuilt, basis[i] @ basis[j] - basis[j] @ basis[i],
                                   atol=1e-12)
    x, t = tensors.expand(basis[0] @ basis[1] - basis[1] @ basis[0], basis)
    assert t == 0 or abs(t) < 1e-12


@pytest.mark.parametrize("n", [7, 8])
def test_deep_algebras_lose_no_element(n):
    # Ising chains with summed terms span n² elements, reached through many levels of
    # commutators each much smaller than the bound on it: rounding must not be estimated as
    # if each level amplified it as much as it could.
    generators = tfim(n, True)
    assert len(tensors.lie_closure(generators)) == n * n
    assert len(tensors.lie_closure(generators, rtol=1e-9)) == n * n


@pytest.mark.parametrize("scale", [5e-324, 1e-300, 1e-160, 1e160, 1e300, 1.7e308])
@pytest.mark.parametrize("kind", ["hermitian", "anti-hermitian", "complex"])
def test_the_scale_of_the_generators_changes_nothing(scale, kind):
    # Entries whose squares overflow or vanish: the closure and its kind as at scale 1.
    generators = {"hermitian": np.array([X, Z]), "anti-hermitian": 1j * np.array([X, Z]),
                  "complex": np.array([[[0, 1], [0, 0]], [[0, 0], [1, 0]]], complex)}[kind]
    basis = tensors.lie_closure(generators * scale)
    expected = tensors.lie_closure(generators)
    assert len(basis) == len(expected) == 3
    np.testing.assert_allclose(projector(basis), projector(expected), atol=1e-14)
    sign = {"hermitian": 1, "anti-hermitian": -1, "complex": None}[kind]
    if sign is not None:
        np.testing.assert_array_equal(basis, sign * basis.conj().transpose(0, 2, 1))
    with_identity = np.concatenate([generators, np.eye(2)[None] * (1 if sign != -1 else 1j)])
    assert len(tensors.center(tensors.lie_closure(with_identity * scale))) == 1


def test_generators_in_the_span_of_earlier_ones_add_nothing():
    a, b = X, Z
    basis = tensors.lie_closure([a, 2 * a, b, a + b])
    assert len(basis) == 3
    np.testing.assert_allclose(basis[0], X / np.sqrt(2), atol=1e-15)
    np.testing.assert_allclose(basis[1], Z / np.sqrt(2), atol=1e-15)


def test_a_single_matrix_of_shape_d_d_is_one_generator():
    basis = tensors.lie_closure(X)
    assert basis.shape == (1, 2, 2)


def test_zero_generators_give_the_zero_algebra():
    assert tensors.lie_closure(np.zeros((2, 3, 3))).shape == (0, 3, 3)


def test_max_dim_stops_the_search():
    generators = tfim(4, False)  # dimension 28
    assert len(tensors.lie_closure(generators, max_dim=28)) == 28
    with pytest.raises(ValueError, match=r"max_dim = 27"):
        tensors.lie_closure(generators, max_dim=27)


def test_rtol_decides_what_is_new():
    # A perturbation of size 1e-7 along Y: new at the default, not with rtol=1e-6.
    assert len(tensors.lie_closure([X, X + 1e-7 * Y])) == 3
    assert len(tensors.lie_closure([X, X + 1e-7 * Y], rtol=1e-6)) == 1


@pytest.mark.parametrize("args, kwargs, error, message", [
    ((np.zeros((0, 2, 2)),), {}, ValueError, "at least one matrix"),
    ((np.zeros((2, 2, 3)),), {}, ValueError, r"generators must have shape \(d, d\) or \(m, d, d\)"),
    ((np.zeros(4),), {}, ValueError, r"generators must have shape"),
    ((np.array([[np.nan, 0], [0, 0]]),), {}, ValueError, "finite"),
    ((X,), {"rtol": 2.0}, ValueError, "rtol"),
    ((X,), {"rtol": "a"}, TypeError, "rtol"),
    ((X,), {"max_dim": 0}, ValueError, "max_dim"),
    ((X,), {"max_dim": 1.5}, TypeError, "max_dim"),
    (("abc",), {}, ValueError, "generators"),
], ids=["empty", "not-square", "one-dimensional", "nan", "rtol-range", "rtol-type",
        "max-dim-range", "max-dim-type", "not-numbers"])
def test_bad_arguments(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        tensors.lie_closure(*args, **kwargs)


def reference_center_dimension(basis):
    """The null space of x -> ([x, B_j])_j on the span, from one SVD."""
    n = len(basis)
    images = np.array([np.concatenate([(b @ c - c @ b).ravel() for c in basis]) for b in basis])
    s = np.linalg.svd(images.T, compute_uv=False)
    return int(np.sum(s <= 1e-9 * max(s.max(), 1.0))) + max(0, n - len(s))


@pytest.mark.parametrize("name", ["tfim-terms-3", "tfim-sums-4", "heisenberg-3", "heisenberg-4",
                                  "xxz-3", "paulis-2", "su3-random-pair", "spin-2.5", "single",
                                  "commuting", "non-hermitian", "anti-hermitian",
                                  "block-diagonal", "interleaved-blocks-hermitian",
                                  "interleaved-blocks-anti-hermitian",
                                  "interleaved-blocks-complex"])
def test_center_has_the_reference_dimension_and_commutes_with_everything(name):
    basis = tensors.lie_closure(CASES[name][0]())
    centre = tensors.center(basis)
    assert len(centre) == reference_center_dimension(basis)
    gram = np.einsum("aij,bij->ab", centre.conj(), centre)
    np.testing.assert_allclose(gram, np.eye(len(centre)), atol=1e-13)
    for z in centre:
        for b in basis:
            np.testing.assert_allclose(z @ b - b @ z, 0, atol=1e-12)
        tensors.expand(z, basis)  # raises unless z lies in the span


def test_center_of_u2_plus_su2_is_the_identity_part():
    x, y, z = tensors.gellmann(2)
    blocks = [np.kron(np.diag([1.0, 0.0]), p) for p in (x, y, z)]
    basis = np.array(blocks + [np.eye(4), np.kron(np.diag([0.0, 1.0]), np.eye(2))])
    centre = tensors.center(basis)
    assert len(centre) == 2
    assert all(np.allclose(c, np.diag(np.diag(c))) for c in centre)  # diagonal: multiples of I
    assert np.all(np.abs(centre.imag) < 1e-15)  # Hermitian basis, Hermitian centre


@pytest.mark.parametrize("args, error, message", [
    ((np.zeros((0, 2, 2)),), ValueError, "at least one matrix"),
    ((np.zeros((2, 2, 3)),), ValueError, r"basis must have shape"),
    ((np.full((2, 2), np.inf),), ValueError, "finite"),
    (("abc",), ValueError, "basis"),
], ids=["empty", "not-square", "inf", "not-numbers"])
def test_center_bad_arguments(args, error, message):
    with pytest.raises(error, match=message):
        tensors.center(*args)
