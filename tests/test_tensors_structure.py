"""zolva.tensors.structure_constants and anticommutator_constants against a slow
reference (one NumPy least-squares solve per pair), textbook su(3) constants, Pauli
products formed directly, and the identities of a Lie algebra (antisymmetry, Jacobi,
Killing form); the cut-off, the rank and closure checks, row blocks and the sparse form."""

import itertools
import re

import numpy as np
import pytest

import zolva
from zolva import tensors
from helpers import SX, SY, SZ

EPS = np.finfo(np.float64).eps
ANALYSES = [tensors.structure_constants, tensors.anticommutator_constants]
ANALYSIS_IDS = ["structure", "anticommutator"]
I2 = np.eye(2, dtype=complex)


def commutator(a, b):
    return a @ b - b @ a


def anticommutator(a, b):
    return a @ b + b @ a


def lstsq_reference(basis, product, with_identity):
    """Coefficients of product(B_i, B_j) for every pair, one least-squares solve each:
    (n, n, n), and (n, n) on the identity when asked."""
    n, d, _ = basis.shape
    columns = basis.reshape(n, d * d).T
    if with_identity:
        columns = np.column_stack([columns, np.eye(d).ravel()])
    out = np.zeros((n, n, columns.shape[1]), dtype=complex)
    for i, j in itertools.product(range(n), repeat=2):
        rhs = product(basis[i], basis[j]).ravel()
        out[i, j] = np.linalg.lstsq(columns, rhs, rcond=None)[0]
    return (out[..., :n], out[..., n]) if with_identity else out


def recombination(lam, seed, complex_coefficients=False):
    """A random linear recombination of the rows of `lam`: a non-orthogonal basis of the
    same span."""
    rng = np.random.default_rng(seed)
    n = len(lam)
    r = rng.normal(size=(n, n))
    if complex_coefficients:
        r = r + 1j * rng.normal(size=(n, n))
    return np.einsum("ab,bij->aij", r, lam)


def pair_norms(basis):
    norms = np.linalg.norm(basis, axis=(1, 2))
    return norms[:, None] * norms[None, :]


# ---------------------------------------------------------------------------------------
# su(3) in the textbook normalisation

F_SU3 = {(1, 2, 3): 1, (1, 4, 7): 0.5, (1, 5, 6): -0.5, (2, 4, 6): 0.5, (2, 5, 7): 0.5,
         (3, 4, 5): 0.5, (3, 6, 7): -0.5, (4, 5, 8): np.sqrt(3) / 2, (6, 7, 8): np.sqrt(3) / 2}
D_SU3 = {(1, 1, 8): 1 / np.sqrt(3), (2, 2, 8): 1 / np.sqrt(3), (3, 3, 8): 1 / np.sqrt(3),
         (8, 8, 8): -1 / np.sqrt(3), (4, 4, 8): -0.5 / np.sqrt(3), (5, 5, 8): -0.5 / np.sqrt(3),
         (6, 6, 8): -0.5 / np.sqrt(3), (7, 7, 8): -0.5 / np.sqrt(3), (1, 4, 6): 0.5,
         (1, 5, 7): 0.5, (2, 5, 6): 0.5, (3, 4, 4): 0.5, (3, 5, 5): 0.5, (2, 4, 7): -0.5,
         (3, 6, 6): -0.5, (3, 7, 7): -0.5}


def full_tensor(entries, antisymmetric):
    """The 8x8x8 tensor of 1-based textbook entries, completed over permutations."""
    out = np.zeros((8, 8, 8))
    for key, value in entries.items():
        for perm in itertools.permutations(range(3)):
            sign = 1
            if antisymmetric:
                inversions = sum(perm[a] > perm[b] for a in range(3) for b in range(a + 1, 3))
                sign = -1 if inversions % 2 else 1
            out[tuple(key[p] - 1 for p in perm)] = sign * value
    return out


def test_gellmann_3_gives_the_textbook_f_and_d():
    lam = tensors.gellmann(3)
    f = tensors.structure_constants(lam) / 2j
    assert np.abs(f.imag).max() <= 1e-15
    np.testing.assert_allclose(f.real, full_tensor(F_SU3, antisymmetric=True), rtol=0, atol=1e-15)
    a, t = tensors.anticommutator_constants(lam)
    d = a / 2
    assert np.abs(d.imag).max() <= 1e-15
    np.testing.assert_allclose(d.real, full_tensor(D_SU3, antisymmetric=False), rtol=0,
                               atol=1e-15)
    np.testing.assert_allclose(t, 4 / 3 * np.eye(8), rtol=0, atol=1e-15)


@pytest.mark.parametrize("basis", [
    tensors.gellmann(3), tensors.pauli_words(2), recombination(tensors.gellmann(3), 5),
    tensors.spin(1.5),
], ids=["gellmann-3", "pauli-2", "recombined-gellmann-3", "spin-3/2"])
def test_constants_are_antisymmetric_and_obey_jacobi(basis):
    c = tensors.structure_constants(basis)
    scale = np.abs(c).max()
    np.testing.assert_allclose(c, -c.transpose(1, 0, 2), rtol=0, atol=8 * EPS * scale)
    assert np.array_equal(np.einsum("iik->ik", c), np.zeros(c.shape[:2]))
    # [[B_i, B_j], B_k] + cyclic = 0, coefficient by coefficient.
    jacobi = (np.einsum("ijm,mkl->ijkl", c, c) + np.einsum("jkm,mil->ijkl", c, c)
              + np.einsum("kim,mjl->ijkl", c, c))
    assert np.abs(jacobi).max() <= 64 * EPS * scale * scale * len(c)


def test_killing_form_of_gellmann_4_is_16_times_identity():
    c = tensors.structure_constants(tensors.gellmann(4))
    killing = np.einsum("aec,bce->ab", c, c)  # tr(ad_a ad_b), (ad_a)_cb = C[a, b, c]
    np.testing.assert_allclose(killing, 16 * np.eye(15), rtol=0, atol=1e-12)


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_recombined_gellmann_3_rebuilds_every_commutator_and_anticommutator(seed):
    basis = recombination(tensors.gellmann(3), seed, complex_coefficients=seed == 3)
    norms = pair_norms(basis)
    c = tensors.structure_constants(basis)
    rebuilt = np.einsum("ijk,kab->ijab", c, basis)
    direct = np.einsum("iab,jbc->ijac", basis, basis)
    residual = np.linalg.norm(rebuilt - (direct - direct.transpose(1, 0, 2, 3)), axis=(2, 3))
    assert (residual <= 1e-12 * norms).all()
    a, t = tensors.anticommutator_constants(basis)
    rebuilt = np.einsum("ijk,kab->ijab", a, basis) + t[:, :, None, None] * np.eye(3)
    residual = np.linalg.norm(rebuilt - (direct + direct.transpose(1, 0, 2, 3)), axis=(2, 3))
    assert (residual <= 1e-12 * norms).all()


@pytest.mark.parametrize("seed", [4, 6])
def test_constants_equal_the_per_pair_least_squares_reference(seed):
    basis = recombination(tensors.gellmann(3), seed, complex_coefficients=True)
    scale = pair_norms(basis)[:, :, None] / np.linalg.norm(basis, axis=(1, 2))
    expected = lstsq_reference(basis, commutator, with_identity=False)
    np.testing.assert_allclose(tensors.structure_constants(basis) / scale, expected / scale,
                               rtol=0, atol=1e-11)
    expected_a, expected_t = lstsq_reference(basis, anticommutator, with_identity=True)
    a, t = tensors.anticommutator_constants(basis)
    np.testing.assert_allclose(a / scale, expected_a / scale, rtol=0, atol=1e-11)
    np.testing.assert_allclose(t, expected_t, rtol=0, atol=1e-11 * pair_norms(basis).max())


def skewed(basis, into=0, added=1):
    """`basis` with one generator added to another: as sparse, but no longer orthogonal."""
    out = np.array(basis, dtype=complex)
    out[into] = out[into] + out[added]
    return out


# Sparse but not orthogonal, so expanded by the dense method; the negated one holds
# negative zeros, and the last mixes sparse generators with a dense one.
SPARSE_SKEWED = [skewed(tensors.gellmann(4)), -skewed(tensors.gellmann(3), 2, 7),
                 skewed(tensors.pauli_words(2), 4, 9),
                 np.concatenate([tensors.gellmann(3)[:-1], recombination(tensors.gellmann(3), 8)[-1:]])]


@pytest.mark.parametrize("basis", SPARSE_SKEWED,
                         ids=["gellmann-4", "negated-gellmann-3", "pauli-2", "one-dense"])
def test_sparse_non_orthogonal_bases_equal_the_per_pair_reference(basis):
    scale = pair_norms(basis)[:, :, None] / np.linalg.norm(basis, axis=(1, 2))
    expected = lstsq_reference(basis, commutator, with_identity=False)
    c = tensors.structure_constants(basis, check_closure=False)
    np.testing.assert_allclose(c / scale, expected / scale, rtol=0, atol=1e-11)
    expected_a, expected_t = lstsq_reference(basis, anticommutator, with_identity=True)
    a, t = tensors.anticommutator_constants(basis, check_closure=False)
    np.testing.assert_allclose(a / scale, expected_a / scale, rtol=0, atol=1e-11)
    np.testing.assert_allclose(t, expected_t, rtol=0, atol=1e-11 * pair_norms(basis).max())


# ---------------------------------------------------------------------------------------
# Pauli words: products formed directly


def pauli_products(words):
    """(C, A, t) from the products P_a P_b = phase P_c of Pauli words: a commutator is 0
    or 2 P_a P_b, an anticommutator 2 P_a P_b or 0."""
    n = len(words)
    side = words.shape[1]
    c = np.zeros((n, n, n), dtype=complex)
    a = np.zeros((n, n, n), dtype=complex)
    t = np.zeros((n, n), dtype=complex)
    for i, j in itertools.product(range(n), repeat=2):
        product = words[i] @ words[j]
        commute = np.array_equal(product, words[j] @ words[i])
        if i == j:
            t[i, j] = 2
            continue
        k = next(k for k in range(n) if np.abs(np.vdot(words[k], product)) > 0.5)
        phase = np.vdot(words[k], product) / side
        assert phase in (1, -1, 1j, -1j)
        (a if commute else c)[i, j, k] = 2 * phase
    return c, a, t


@pytest.mark.parametrize("n_qubits", [2, 3])
def test_pauli_word_constants_agree_with_the_products(n_qubits):
    words = tensors.pauli_words(n_qubits)
    expected_c, expected_a, expected_t = pauli_products(words)
    c = tensors.structure_constants(words)
    assert np.array_equal(c != 0, expected_c != 0)
    np.testing.assert_allclose(c, expected_c, rtol=0, atol=1e-14)
    a, t = tensors.anticommutator_constants(words)
    assert np.array_equal(a != 0, expected_a != 0)
    np.testing.assert_allclose(a, expected_a, rtol=0, atol=1e-14)
    np.testing.assert_allclose(t, expected_t, rtol=0, atol=1e-14)
    assert np.array_equal(t != 0, expected_t != 0)


def test_identity_in_the_span_leaves_t_zero():
    basis = np.array([I2, SZ])  # {I, I} = 2I, {Z, Z} = 2I, {I, Z} = 2Z
    a, t = tensors.anticommutator_constants(basis)
    assert np.array_equal(t, np.zeros((2, 2)))
    expected = np.zeros((2, 2, 2))
    expected[0, 0, 0] = expected[1, 1, 0] = expected[0, 1, 1] = expected[1, 0, 1] = 2
    np.testing.assert_allclose(a, expected, rtol=0, atol=8 * EPS)


# ---------------------------------------------------------------------------------------
# Cut-off: relative, invariant under rescaling

TILTED = np.array([SX, SY, SZ + 1e-6 * SX])  # [X, Y] = 2i (B_2 - 1e-6 B_0)


@pytest.mark.parametrize("rtol, kept", [(1e-10, True), (1e-6, True), (1.5e-6, False),
                                        (1e-3, False)])
def test_cut_off_is_relative_to_the_norms(rtol, kept):
    """|C[0, 1, 0]|·‖B_0‖ = 2e-6·√2 against rtol·‖B_0‖·‖B_1‖ = 2 rtol: the line is at
    rtol = √2·1e-6."""
    c = tensors.structure_constants(TILTED, rtol=rtol)
    np.testing.assert_allclose(c[0, 1, 2], 2j, rtol=1e-12)
    if kept:
        np.testing.assert_allclose(c[0, 1, 0], -2e-6j, rtol=1e-8)
    else:
        assert c[0, 1, 0] == 0


@pytest.mark.parametrize("scales", [
    (1e-30, 1e-30, 1e-30), (1e30, 1e30, 1e30), (1.0, 1e-12, 1.0), (1e8, 1.0, 1e-9),
], ids=["all-1e-30", "all-1e30", "one-1e-12", "mixed"])
@pytest.mark.parametrize("basis", [TILTED, tensors.gellmann(2), tensors.spin(1)],
                         ids=["tilted", "pauli", "spin-1"])
def test_rescaling_changes_neither_zeros_nor_verdicts(basis, scales):
    s = np.array(scales)
    pair = s[:, None] * s[None, :]
    c = tensors.structure_constants(basis)
    scaled = tensors.structure_constants(basis * s[:, None, None])
    assert np.array_equal(scaled != 0, c != 0)
    # B'_i = s_i B_i: C'[i, j, k] = C[i, j, k] s_i s_j / s_k, to rounding of the largest.
    np.testing.assert_allclose(scaled * s / pair[:, :, None], c, rtol=0,
                               atol=1e-12 * np.abs(c).max())
    # {Jx, Jx} = 2 Jx² leaves the span of spin 1: the projection scales the same way.
    a, t = tensors.anticommutator_constants(basis, check_closure=False)
    scaled_a, scaled_t = tensors.anticommutator_constants(basis * s[:, None, None],
                                                          check_closure=False)
    assert np.array_equal(scaled_a != 0, a != 0)
    assert np.array_equal(scaled_t != 0, t != 0)
    np.testing.assert_allclose(scaled_a * s / pair[:, :, None], a, rtol=0,
                               atol=1e-12 * np.abs(a).max())
    np.testing.assert_allclose(scaled_t / pair, t, rtol=0, atol=1e-12 * np.abs(t).max())


def test_a_basis_scaled_like_hbar_is_not_read_as_abelian():
    c = tensors.structure_constants(tensors.gellmann(3) * 1.054571817e-34)
    reference = tensors.structure_constants(tensors.gellmann(3))
    assert np.array_equal(c != 0, reference != 0)
    np.testing.assert_allclose(c, reference * 1.054571817e-34, rtol=1e-13, atol=0)


# ---------------------------------------------------------------------------------------
# Rank, conditioning and closure


def numbers_in(text):
    return [float(x) for x in re.findall(r"[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?", text)]


@pytest.mark.parametrize("basis, rank", [
    (np.concatenate([tensors.gellmann(3), tensors.gellmann(3)[:1] + tensors.gellmann(3)[1:2]]), 8),
    (np.array([SX, SY, SX]), 2),
    (np.array([SX, 2 * SX]), 1),
    (np.zeros((2, 2, 2)), 0),
], ids=["gellmann-3-plus-sum", "repeated", "multiple", "zeros"])
@pytest.mark.parametrize("function", ANALYSES, ids=ANALYSIS_IDS)
def test_dependent_basis_is_a_value_error_naming_the_rank(function, basis, rank):
    with pytest.raises(ValueError, match="rank") as info:
        function(basis)
    assert rank in numbers_in(str(info.value))


@pytest.mark.parametrize("function", ANALYSES, ids=ANALYSIS_IDS)
def test_ill_conditioned_basis_is_a_value_error_naming_the_condition_number(function):
    basis = np.array([SX, SX + 1e-9 * SY, SZ])
    with pytest.raises(ValueError, match="condition"):
        function(basis)


@pytest.mark.parametrize("function", ANALYSES, ids=ANALYSIS_IDS)
def test_small_generators_are_not_taken_for_dependent(function):
    function(np.array([SX, 1e-12 * SY, SZ]))


def test_non_closing_basis_names_the_pair_the_residual_and_the_way_out():
    with pytest.raises(ValueError) as info:
        tensors.structure_constants(tensors.gellmann(3)[:2])
    message = str(info.value)
    assert "(0, 1)" in message and "check_closure=False" in message
    # [λ1, λ2] = 2i λ3 lies wholly outside: relative residual ‖2i λ3‖ / (‖λ1‖ ‖λ2‖) = √2.
    assert any(abs(x - np.sqrt(2)) < 1e-3 for x in numbers_in(message)), message


def test_anticommutator_outside_the_span_is_named_too():
    """{λ1, λ1} = (4/3) I + (2/√3) λ8, and λ8 is not in the span of λ1, λ2."""
    with pytest.raises(ValueError, match="check_closure=False") as info:
        tensors.anticommutator_constants(tensors.gellmann(3)[:2])
    assert "(0, 0)" in str(info.value)


def test_without_the_closure_check_the_projection_is_returned():
    lam = tensors.gellmann(3)
    basis = np.array([lam[0], lam[1], lam[2] + lam[7]])  # [λ1, λ2] = 2i λ3 is not in the span
    c = tensors.structure_constants(basis, check_closure=False)
    expected = lstsq_reference(basis, commutator, with_identity=False)
    np.testing.assert_allclose(c, expected, rtol=0, atol=1e-13)
    assert abs(c[0, 1, 2] - 1j) < 1e-13  # <λ3 + λ8, 2i λ3> / ‖λ3 + λ8‖²
    a, t = tensors.anticommutator_constants(basis, check_closure=False)
    expected_a, expected_t = lstsq_reference(basis, anticommutator, with_identity=True)
    np.testing.assert_allclose(a, expected_a, rtol=0, atol=1e-13)
    np.testing.assert_allclose(t, expected_t, rtol=0, atol=1e-13)


# ---------------------------------------------------------------------------------------
# Row blocks and the sparse form


def as_parts(result):
    """The arrays of a result, in order: one, or two for (A, t) and sparse pairs."""
    if isinstance(result, np.ndarray):
        return [result]
    return [array for part in result for array in as_parts(part)]


RECOMBINED = recombination(tensors.gellmann(3), 7, complex_coefficients=True)


# Odd sides leave remainders in zgemm's blocking, where B_i·B_j formed with either factor
# held fixed can round differently.
RECOMBINED_7 = recombination(tensors.gellmann(7), 11, complex_coefficients=True)

# The recombined bases take the dense method, the others the sparse one; both form (i, j)
# with i > j from (j, i), whether or not row j is in the same call.
ROW_BLOCK_BASES = [RECOMBINED, RECOMBINED_7, tensors.gellmann(4), tensors.pauli_words(2)]


def assert_blocks_equal_whole(function, basis, sparse, splits):
    whole = as_parts(function(basis, sparse=sparse))
    blocks = [as_parts(function(basis, sparse=sparse, rows=(a, b)))
              for a, b in zip(splits, splits[1:])]
    for position, expected in enumerate(whole):
        joined = np.concatenate([block[position] for block in blocks])
        assert joined.dtype == expected.dtype and joined.shape == expected.shape
        assert joined.tobytes() == expected.tobytes()


@pytest.mark.parametrize("sparse", [False, True], ids=["dense", "sparse"])
@pytest.mark.parametrize("function", ANALYSES, ids=ANALYSIS_IDS)
@pytest.mark.parametrize("basis", ROW_BLOCK_BASES,
                         ids=["recombined", "recombined-7", "gellmann-4", "pauli-2"])
@pytest.mark.parametrize("cuts", [(), (0.4,), (0.1, 0.1, 0.6, 0.9), "every"],
                         ids=["whole", "two", "five-with-empty", "single-rows"])
def test_row_blocks_put_together_equal_the_whole_bit_for_bit(function, sparse, basis, cuts):
    n = len(basis)
    inner = range(1, n) if cuts == "every" else [int(n * cut) for cut in cuts]
    assert_blocks_equal_whole(function, basis, sparse, [0, *inner, n])


# 80 generators, more than the dense method forms at once for a row (64): a block takes
# the pairs of rows below it from their blocks of pairs, which reach past its own rows.
RECOMBINED_9 = recombination(tensors.gellmann(9), 13, complex_coefficients=True)


@pytest.mark.parametrize("sparse", [False, True], ids=["dense", "sparse"])
@pytest.mark.parametrize("function", ANALYSES, ids=ANALYSIS_IDS)
def test_row_blocks_of_many_dense_generators_equal_the_whole_bit_for_bit(function, sparse):
    assert_blocks_equal_whole(function, RECOMBINED_9, sparse, [0, 1, 30, 31, 70, 80])


@pytest.mark.parametrize("basis", [tensors.gellmann(5), tensors.pauli_words(3), tensors.weyl(4)[1:],
                                   RECOMBINED_7],
                         ids=["gellmann-5", "pauli-3", "weyl-4", "recombined-7"])
def test_tensors_are_exactly_antisymmetric_and_symmetric(basis):
    # Each unordered pair is expanded once, so the order of the pair changes no bit
    # (equality of floats is exact; only the sign of a zero would escape it).
    c = tensors.structure_constants(basis)
    a, t = tensors.anticommutator_constants(basis)
    assert np.count_nonzero(c) > 0
    assert np.array_equal(c, -c.transpose(1, 0, 2))
    assert a.tobytes() == a.transpose(1, 0, 2).tobytes()
    assert t.tobytes() == t.T.tobytes()


@pytest.mark.parametrize("rows", [range(2, 5), slice(2, 5), slice(2, 5, 1), (np.int64(2), 5),
                                  (2, 5)],
                         ids=["range", "slice", "slice-step-1", "numpy-int", "tuple"])
def test_every_form_of_rows_gives_the_same_block(rows):
    expected = tensors.structure_constants(RECOMBINED)[2:5]
    assert tensors.structure_constants(RECOMBINED, rows=rows).tobytes() == expected.tobytes()


def test_open_slices_take_the_rest():
    whole = tensors.structure_constants(RECOMBINED)
    assert np.array_equal(tensors.structure_constants(RECOMBINED, rows=slice(None, 3)), whole[:3])
    assert np.array_equal(tensors.structure_constants(RECOMBINED, rows=slice(6, None)), whole[6:])
    assert tensors.structure_constants(RECOMBINED, rows=(4, 4)).shape == (0, 8, 8)


@pytest.mark.parametrize("rows", [None, (0, 8), (3, 6), (5, 5)])
@pytest.mark.parametrize("basis", [RECOMBINED, tensors.gellmann(4), tensors.pauli_words(2)],
                         ids=["recombined", "gellmann-4", "pauli-2"])
def test_sparse_form_is_the_non_zeros_of_the_dense_form(basis, rows):
    start = 0 if rows is None else rows[0]
    dense_c = tensors.structure_constants(basis, rows=rows)
    dense_a, dense_t = tensors.anticommutator_constants(basis, rows=rows)
    sparse_c = tensors.structure_constants(basis, rows=rows, sparse=True)
    sparse_a, sparse_t = tensors.anticommutator_constants(basis, rows=rows, sparse=True)
    for dense, (index, value) in [(dense_c, sparse_c), (dense_a, sparse_a), (dense_t, sparse_t)]:
        assert index.dtype == np.int64 and index.shape == (len(value), dense.ndim)
        assert value.dtype == np.complex128
        expected_index = np.argwhere(dense != 0)  # lexicographic
        expected_index[:, 0] += start
        assert np.array_equal(index, expected_index)
        assert value.tobytes() == dense[dense != 0].tobytes()


# ---------------------------------------------------------------------------------------
# What is accepted as a basis; results


def as_lists(basis):
    return [[[complex(x) for x in row] for row in matrix] for matrix in basis]


SPIN_ONE = tensors.spin(1)
BASIS_FORMS = [
    ("list-of-arrays", lambda b: list(b)),
    ("nested-lists", as_lists),
    ("fortran-order", lambda b: np.asfortranarray(b)),
    ("transposed-copy-back", lambda b: np.ascontiguousarray(b.transpose(0, 2, 1)).transpose(0, 2, 1)),
    ("big-endian", lambda b: b.astype(">c16")),
    ("read-only", lambda b: read_only(np.array(b))),
    ("strided", lambda b: np.repeat(b, 2, axis=0)[::2]),
    ("complex64", lambda b: b.astype(np.complex64)),  # the Pauli entries are exact there
]


def read_only(array):
    array.flags.writeable = False
    return array


@pytest.mark.parametrize("make", [m for _, m in BASIS_FORMS], ids=[i for i, _ in BASIS_FORMS])
def test_any_array_like_of_the_same_values_gives_the_same_result(make):
    basis = tensors.gellmann(2)
    expected = tensors.structure_constants(basis)
    given = make(basis)
    before = np.array(given, copy=True)
    assert tensors.structure_constants(given).tobytes() == expected.tobytes()
    assert np.array_equal(np.asarray(given), before)


def test_fixed_generators_and_integer_lists_are_accepted():
    fixed = zolva.gen_gellmann(3)  # i λ in another order: C is that of i λ
    assert tensors.structure_constants(fixed).shape == (8, 8, 8)
    sl2 = zolva.gen_sl2(1)  # float64: Jz, J+, J-
    c = tensors.structure_constants(sl2)
    np.testing.assert_allclose(c[0, 1], [0, 1, 0], atol=1e-15)  # [Jz, J+] = J+
    np.testing.assert_allclose(c[1, 2], [2, 0, 0], atol=1e-15)  # [J+, J-] = 2 Jz
    pauli_ints = [[[0, 1], [1, 0]], [[1, 0], [0, -1]]]
    c = tensors.structure_constants([*pauli_ints, SY], check_closure=True)
    assert abs(c[0, 1, 2] - (-2j)) < 1e-15  # [X, Z] = -2i Y


def test_results_are_new_writeable_c_contiguous_arrays():
    basis = tensors.gellmann(2)
    for result in (tensors.structure_constants(basis),
                   *tensors.anticommutator_constants(basis),
                   *tensors.structure_constants(basis, sparse=True)):
        assert result.flags.c_contiguous and result.flags.writeable
        assert not np.shares_memory(result, basis)
        result[...] = 0  # the storage is the array's own to change
