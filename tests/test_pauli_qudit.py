"""zolva.pauli on qudits (d >= 3): words as exponents (a, b) mod d, checked against the
matrices of zolva.tensors.weyl, a plain closure over exponent vectors, the analyses of
zolva.tensors, and bad inputs by their messages."""

import itertools

import numpy as np
import pytest

from zolva import pauli, tensors

LEVELS = [3, 4, 5, 7]
SITES = [1, 2, 3]
RNG = np.random.default_rng(26)


def weyl_matrix(word, d):
    """The Kronecker product of the word's factors, taken from tensors.weyl(d)."""
    factors = tensors.weyl(d)
    out = np.eye(1, dtype=np.complex128)
    for a, b in zip(*np.asarray(word)):
        out = np.kron(out, factors[(a % d) * d + b % d])
    return out


def random_words(m, n, d, spread=3):
    """m random words, exponents anywhere in [-spread·d, spread·d)."""
    return RNG.integers(-spread * d, spread * d, size=(m, 2, n))


def all_words(n, d):
    """Every word on n qudits in the order of expand's index."""
    digits = np.array(list(itertools.product(range(d), repeat=2 * n))).reshape(-1, n, 2)
    return digits.transpose(0, 2, 1).copy()


def tau(k, d):
    """τ^k = e^(iπ·j/d) with j = (d+1)k reduced to [−d, d) first: accurate to 1e-15."""
    j = ((d + 1) * np.asarray(k) + d) % (2 * d) - d
    return np.exp(1j * np.pi * j / d)


def nearest_tau_power(value, d):
    """The k whose τ^k is nearest to `value`, and its distance from it."""
    gaps = np.abs(value - tau(np.arange(2 * d), d))
    return int(np.argmin(gaps)), gaps.min()


def symplectic(u, v, d):
    return (np.dot(u[1], v[0]) - np.dot(u[0], v[1])) % d


def closure_by_vectors(words, d):
    """Breadth-first closure over exponent vectors: a word found and a generator that do
    not commute give their sum; result as sorted tuples of (a_0, b_0, a_1, b_1, ...)."""
    gens = [np.asarray(w) % d for w in words if (np.asarray(w) % d).any()]
    key = lambda w: tuple(np.asarray(w).T.ravel())
    found = {key(g): g for g in gens}
    queue = list(found.values())
    while queue:
        w = queue.pop(0)
        for g in gens:
            if symplectic(w, g, d) != 0:
                c = (w + g) % d
                if key(c) not in found:
                    found[key(c)] = c
                    queue.append(c)
    return sorted(found)


def keys(words):
    return [tuple(w.T.ravel()) for w in words]


def site_xz(n, d):
    """X and Z on each of n qudits, no coupling."""
    words = []
    for q in range(n):
        for a, b in ((1, 0), (0, 1)):
            w = np.zeros((2, n), dtype=np.int64)
            w[:, q] = a, b
            words.append(w)
    return np.array(words)


@pytest.mark.parametrize("n", SITES)
@pytest.mark.parametrize("d", LEVELS)
def test_matrices_are_the_kronecker_products_of_weyl(d, n):
    words = random_words(5, n, d)
    got = pauli.matrices(words, d=d)
    assert got.shape == (5, d**n, d**n) and got.dtype == np.complex128
    for w, m in zip(words, got):
        want = weyl_matrix(w, d)
        assert np.array_equal(m != 0, want != 0)
        assert np.abs(m - want).max() <= 1e-14


@pytest.mark.parametrize("d", LEVELS + [6, 16])
def test_codes_reduce_any_integers_and_keep_the_shape(d):
    words = random_words(4, 3, d, spread=50)
    got = pauli.codes(words, d=d)
    assert got.dtype == np.int64 and np.array_equal(got, words % d)
    assert np.array_equal(pauli.codes(words[0], d=d), (words[:1] % d))
    assert np.array_equal(pauli.codes((words % d).astype(np.uint16) + 3 * d, d=d), words % d)


@pytest.mark.parametrize("n", SITES)
@pytest.mark.parametrize("d", LEVELS + [6])
def test_multiply_gives_the_product_and_its_exact_phase(d, n):
    a, b = random_words(6, n, d), random_words(6, n, d)
    phase, c = pauli.multiply(a, b, d=d)
    assert c.dtype == np.int64 and np.array_equal(c, (a + b) % d)
    for x, y, p, z in zip(a, b, phase, c):
        product = weyl_matrix(x, d) @ weyl_matrix(y, d)
        at = np.nonzero(product)
        k, gap = nearest_tau_power(product[at][0] / weyl_matrix(z, d)[at][0], d)
        assert gap <= 1e-12
        assert np.allclose(product, p * weyl_matrix(z, d), atol=1e-13)
        assert abs(p - tau(k, d)) <= 1e-15


@pytest.mark.parametrize("d, x, y", [
    (4, [[3], [0]], [[1], [0]]),
    (4, [[1], [1]], [[3], [3]]),
    (4, [[3], [3]], [[3], [3]]),
    (6, [[5], [2]], [[4], [5]]),
    (6, [[3, 5], [3, 1]], [[3, 2], [4, 5]]),
    (8, [[7], [7]], [[7], [7]]),
])
def test_multiply_keeps_the_sign_of_even_d_at_wrap_around(d, x, y):
    phase, c = pauli.multiply(x, y, d=d)
    product = weyl_matrix(x, d) @ weyl_matrix(y, d)
    assert np.allclose(product, phase[0] * weyl_matrix(c[0], d), atol=1e-14)


@pytest.mark.parametrize("d", [3, 4, 7, 16])
def test_multiply_phase_on_many_qudits_is_one_root_not_a_product(d):
    n = 300
    a, b = random_words(2, n, d)
    phase, _ = pauli.multiply(a, b, d=d)
    # The exact exponent: the sum of the per-qudit ones, each read off a one-qudit product.
    single, _ = pauli.multiply(a.T.reshape(n, 2, 1), b.T.reshape(n, 2, 1), d=d)
    k = sum(nearest_tau_power(p, d)[0] for p in single)
    assert abs(phase[0] - tau(k % (2 * d), d)) <= 1e-15


@pytest.mark.parametrize("n", SITES)
@pytest.mark.parametrize("d", LEVELS + [6])
def test_commutes_agrees_with_the_matrices(d, n):
    # Some words repeat a factor pattern, so that commuting pairs are not rare.
    words = np.concatenate([random_words(7, n, d), random_words(1, n, d) * 2])
    mats = [weyl_matrix(w, d) for w in words]
    want = np.array([[np.allclose(x @ y, y @ x) for y in mats] for x in mats])
    table = pauli.commutes(words, d=d)
    assert table.dtype == np.bool_ and np.array_equal(table, want)
    assert np.array_equal(pauli.commutes(words, words[::-1], d=d), want[np.arange(8), ::-1].diagonal())
    assert np.array_equal(pauli.commutes(words, words[2], d=d), want[:, 2])


def closed_set(d, n, m=3):
    """A closure of random generators, small enough for zolva.tensors."""
    while True:
        words = pauli.lie_closure(random_words(m, n, d), d=d)
        if 3 <= len(words) <= 90:
            return words


@pytest.mark.parametrize("n", [1, 2])
@pytest.mark.parametrize("d", LEVELS)
def test_structure_constants_agree_with_tensors(d, n):
    words = closed_set(d, n)
    dense = pauli.structure_constants(words, sparse=False, d=d)
    want = tensors.structure_constants(pauli.matrices(words, d=d), sparse=False)
    assert np.abs(dense - want).max() <= 1e-14 * np.abs(want).max()
    assert np.array_equal(dense, -dense.transpose(1, 0, 2))
    index, value = pauli.structure_constants(words, d=d)
    rebuilt = np.zeros_like(dense)
    rebuilt[tuple(index.T)] = value
    assert np.array_equal(rebuilt, dense) and np.all(value != 0)
    # Rows in blocks put together are the whole.
    top = pauli.structure_constants(words, sparse=False, rows=(0, 2), d=d)
    assert np.array_equal(top, dense[:2])


@pytest.mark.parametrize("d, n", [(3, 1), (4, 1), (5, 1), (7, 1), (3, 2), (4, 2)])
def test_anticommutator_constants_agree_with_tensors(d, n):
    # Every non-identity word: closed under products up to the identity.
    words = all_words(n, d)[1:]
    a, t = pauli.anticommutator_constants(words, sparse=False, d=d)
    want_a, want_t = tensors.anticommutator_constants(pauli.matrices(words, d=d), sparse=False)
    scale = np.abs(want_a).max()
    assert np.abs(a - want_a).max() <= 1e-14 * scale
    assert np.abs(t - want_t).max() <= 1e-14 * scale
    assert np.array_equal(a, a.transpose(1, 0, 2)) and np.array_equal(t, t.T)
    # t sits where a word meets its inverse, nowhere else.
    inverse = [[np.array_equal((x + y) % d, 0 * x) for y in words] for x in words]
    assert np.array_equal(t != 0, np.array(inverse))


def test_constants_name_the_pair_that_leaves_the_set_and_the_repeat():
    with pytest.raises(ValueError, match=r"commutator of words \(0, 1\) is a multiple of a word "
                                         r"outside the set \(a = \[1\], b = \[1\]\)"):
        pauli.structure_constants([[[1], [0]], [[0], [1]]], d=3)
    index, _ = pauli.structure_constants([[[1], [0]], [[0], [1]]], check_closure=False, d=3)
    assert index.shape == (0, 3)
    with pytest.raises(ValueError, match=r"words\[1\] repeats words\[0\]"):
        pauli.structure_constants([[[1], [0]], [[4], [-3]]], d=3)


@pytest.mark.parametrize("n", SITES)
@pytest.mark.parametrize("d", LEVELS)
def test_expand_agrees_with_tensors_on_the_weyl_words(d, n):
    if d**n <= 64:
        # Any matrix, in the basis of every word.
        basis = pauli.matrices(all_words(n, d)[1:], d=d)
        m = RNG.normal(size=(2, d**n, d**n)) + 1j * RNG.normal(size=(2, d**n, d**n))
        c = pauli.expand(m, d=d)
        x, t = tensors.expand(m, basis)
        assert c.shape == (2, d ** (2 * n))
        assert np.abs(c[:, 1:] - x).max() <= 1e-14 * np.abs(x).max()
        assert np.abs(c[:, 0] - t).max() <= 1e-14 * np.abs(x).max()
        return
    # Every word is too many for tensors.expand: a combination of some, in their basis.
    index = np.sort(RNG.choice(np.arange(1, d ** (2 * n)), size=40, replace=False))
    words = all_words(n, d)[index]
    basis = pauli.matrices(words, d=d)
    m = np.einsum("k,kij->ij", RNG.normal(size=40) + 1j * RNG.normal(size=40), basis)
    x, t = tensors.expand(m, basis)
    c = pauli.expand(m, d=d)
    assert np.abs(c[index] - x).max() <= 1e-14 * np.abs(x).max()
    c[index] = 0
    assert np.abs(c).max() <= 1e-14 * np.abs(x).max() and abs(t) <= 1e-14 * np.abs(x).max()


@pytest.mark.parametrize("n", SITES)
@pytest.mark.parametrize("d", LEVELS)
def test_expand_inverts_matrices_at_the_index_of_each_word(d, n):
    words = all_words(n, d)
    picked = RNG.choice(len(words), size=4, replace=False)
    c = pauli.expand(pauli.matrices(words[picked], d=d), d=d)
    c[np.arange(4), picked] -= 1
    assert np.abs(c).max() <= 1e-14
    if len(words) > 5000:
        return
    m = RNG.normal(size=(d**n, d**n)) + 1j * RNG.normal(size=(d**n, d**n))
    rebuilt = np.einsum("w,wij->ij", pauli.expand(m, d=d), pauli.matrices(words, d=d))
    assert np.abs(rebuilt - m).max() <= 1e-13


def test_one_qudit_expand_lines_up_with_weyl_and_reads_any_strides():
    w = tensors.weyl(5)
    assert np.abs(pauli.expand(w, d=5) - np.eye(25)).max() <= 1e-15
    m = RNG.normal(size=(9, 9)) + 1j * RNG.normal(size=(9, 9))
    view = np.asfortranarray(m)[::1, ::1]
    flipped = np.ascontiguousarray(m[::-1, ::-1])[::-1, ::-1]
    want = pauli.expand(np.ascontiguousarray(m), d=3)
    for given in (view, flipped, np.broadcast_to(m, (3, 9, 9))):
        assert np.array_equal(pauli.expand(given, d=3)[..., :], np.broadcast_to(want, pauli.expand(given, d=3).shape))


@pytest.mark.parametrize("d", range(3, 10))
def test_x_and_z_of_one_qudit_generate_every_word(d):
    closure = pauli.lie_closure([[[1], [0]], [[0], [1]]], d=d)
    assert np.array_equal(closure, all_words(1, d)[1:])


@pytest.mark.parametrize("d, n", [(3, 2), (3, 5), (4, 3), (5, 2), (6, 3), (7, 4), (16, 2)])
def test_uncoupled_sites_give_the_direct_sum(d, n):
    closure = pauli.lie_closure(site_xz(n, d), d=d)
    assert len(closure) == n * (d * d - 1)
    assert np.all(np.count_nonzero(closure.any(axis=1), axis=1) == 1)


@pytest.mark.parametrize("d", LEVELS)
def test_commuting_words_generate_only_themselves(d):
    n = 3
    zs = np.zeros((n + 1, 2, n), dtype=np.int64)
    for q in range(n):
        zs[q, 1, q] = 1
    zs[n, 1] = [1, 2, d - 1]
    closure = pauli.lie_closure(zs, d=d)
    assert sorted(keys(closure)) == sorted(keys(zs % d)) and len(closure) == n + 1


@pytest.mark.parametrize("n, m", [(1, 1), (2, 2), (2, 3), (3, 2), (3, 3), (4, 2)])
@pytest.mark.parametrize("d", LEVELS + [6])
def test_closure_equals_a_plain_closure_over_vectors(d, n, m):
    for _ in range(3):
        words = random_words(m, n, d)
        closure = pauli.lie_closure(words, d=d)
        assert keys(closure) == closure_by_vectors(words, d)


@pytest.mark.parametrize("d, words", [
    (3, [[[1, 0], [0, 1]], [[0, 1], [1, 1]]]),
    (4, [[[1], [0]], [[2], [2]]]),
    (4, [[[2, 0], [0, 2]], [[0, 2], [2, 0]], [[1, 1], [0, 0]]]),
    (5, [[[1, 1], [0, 0]], [[0, 0], [1, 4]]]),
])
def test_closure_dimension_equals_that_of_tensors_lie_closure(d, words):
    closure = pauli.lie_closure(words, d=d)
    basis = tensors.lie_closure(pauli.matrices(words, d=d))
    assert len(closure) == len(basis)


@pytest.mark.parametrize("d", [3, 4, 5])
def test_closure_is_closed_ordered_and_idempotent(d):
    words = random_words(3, 3, d)
    closure = pauli.lie_closure(words, d=d)
    assert closure.dtype == np.int64 and closure.shape[1:] == (2, 3)
    flat = [tuple(w.T.ravel()) for w in closure]
    assert flat == sorted(set(flat))
    pauli.structure_constants(closure, d=d)  # every commutator lands in the set
    assert np.array_equal(pauli.lie_closure(closure, d=d), closure)
    with pytest.raises(ValueError, match="more than max_dim = 2 words"):
        pauli.lie_closure(site_xz(2, d), max_dim=2, d=d)


def test_explicit_d_2_is_the_qubit_interface():
    words = ["XYZ", "ZZI", "IXY"]
    assert pauli.labels(words, d=2) == pauli.labels(words)
    assert np.array_equal(pauli.codes(words, d=2), pauli.codes(words))
    assert np.array_equal(pauli.lie_closure(words, d=2), pauli.lie_closure(words))
    for got, want in zip(pauli.multiply(words, "XXX", d=2), pauli.multiply(words, "XXX")):
        assert np.array_equal(got, want)
    m = pauli.matrices(words, d=2)
    assert np.array_equal(pauli.expand(m, d=2), pauli.expand(m))


X3 = [[[1], [0]]]
BAD = [
    ("d=1", lambda: pauli.codes(X3, d=1), ValueError, "d must be at least 2; got 1"),
    ("d=0", lambda: pauli.expand(np.eye(1), d=0), ValueError, "d must be at least 2; got 0"),
    ("d=-3", lambda: pauli.lie_closure(X3, d=-3), ValueError, "d must be at least 2; got -3"),
    ("d=257", lambda: pauli.matrices(X3, d=257), ValueError, "d must be at most 256 .*; got 257"),
    ("huge d", lambda: pauli.commutes(X3, d=2**70), ValueError,
     "d must be at most 256 .*; got 1180591620717411303424"),
    ("float d", lambda: pauli.codes(X3, d=3.0), TypeError, "d must be an integer; got 'float'"),
    ("str d", lambda: pauli.multiply(X3, X3, d="3"), TypeError, "d must be an integer; got 'str'"),
    ("d positional", lambda: pauli.codes(X3, 3), TypeError, r"codes\(\) takes at most 1 argument"),
    ("float words", lambda: pauli.codes([[[1.0], [0.0]]], d=3), TypeError,
     "words must be integer exponents for d = 3; got an array of float64"),
    ("bool words", lambda: pauli.matrices([[[True], [False]]], d=3), TypeError,
     "words must be integer exponents for d = 3; got an array of bool"),
    ("str words", lambda: pauli.codes(["XZ"], d=3), TypeError,
     "words must be integer exponents for d = 3; got an array of <U2"),
    ("qubit codes", lambda: pauli.codes([[1, 2, 3]], d=3), ValueError,
     r"words must have shape \(m, 2, n\) or \(2, n\), n >= 1, for d = 3 .*; got \(1, 3\)"),
    ("three rows", lambda: pauli.lie_closure(np.zeros((2, 3, 4), int), d=5), ValueError,
     r"for d = 5 .*; got \(2, 3, 4\)"),
    ("no qudits", lambda: pauli.codes(np.zeros((2, 0), int), d=3), ValueError, r"got \(2, 0\)"),
    ("4-d words", lambda: pauli.codes(np.zeros((1, 1, 2, 1), int), d=3), ValueError,
     r"got \(1, 1, 2, 1\)"),
    ("scalar words", lambda: pauli.codes(3, d=3), ValueError, r"got \(\)"),
    ("qudit words for d=2", lambda: pauli.codes(X3), ValueError,
     r"words must have shape \(n,\) or \(m, n\); got \(1, 2, 1\)"),
    ("labels", lambda: pauli.labels(X3, d=3), ValueError, "labels .* exist for d = 2 only"),
    ("sites differ", lambda: pauli.multiply(X3, [[[1, 0], [0, 0]]], d=3), ValueError,
     "a and b must have one number of qudits; got 1 and 2"),
    ("counts differ", lambda: pauli.commutes(X3 * 2, X3 * 3, d=3), ValueError,
     "a and b must hold one number of words"),
    ("side not a power", lambda: pauli.expand(np.eye(8), d=3), ValueError,
     r"matrices must have shape \(\.\.\., d\*\*n, d\*\*n\), a square side that is a power of "
     r"d = 3; got \(8, 8\)"),
    ("not square", lambda: pauli.expand(np.ones((3, 9)), d=3), ValueError, r"power of d = 3; got \(3, 9\)"),
    ("matrices too large", lambda: pauli.matrices(np.zeros((1, 2, 40), int), d=3), MemoryError,
     r"matrices of 1 words on 40 qudits of d = 3 need 1 x 3\*\*80 x 16 bytes"),
]


@pytest.mark.parametrize("call, error, message", [b[1:] for b in BAD], ids=[b[0] for b in BAD])
def test_bad_input_is_named(call, error, message):
    with pytest.raises(error, match=message):
        call()
