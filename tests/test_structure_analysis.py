"""Structure analysis of a list of basis matrices: structure constants and d-coefficients.

The reference below expands every commutator (and every anticommutator, less I/d on the
diagonal pairs) on its own with NumPy's minimum-norm least squares, `rcond=-1` so that
singular values up to machine precision times the largest count as zero, then applies
the recording rules literally: the first non-negligible coefficient for a structure
constant, every non-negligible one halved for a d-coefficient. A coefficient is
negligible when both its real and imaginary parts are at most 1e-8 in absolute value; a
NaN part never is.
"""

import numpy as np
import pytest

import zolva
from helpers import SX, SY, SZ, assert_internal_error

RTOL = 1e-10
ATOL = 1e-12

P0 = np.array([[1, 0], [0, 0]], dtype=np.complex128)
P1 = np.array([[0, 0], [0, 1]], dtype=np.complex128)
I2 = np.eye(2, dtype=np.complex128)


# ---------------------------------------------------------------------------------------
# Helpers and the reference
# ---------------------------------------------------------------------------------------




def random_basis(seed, n, d):
    rng = np.random.default_rng(seed)
    return [rng.standard_normal((d, d)) + 1j * rng.standard_normal((d, d)) for _ in range(n)]


def is_negligible(c):
    return abs(c.real) <= 1e-8 and abs(c.imag) <= 1e-8


def expansion_system(basis):
    d = basis[0].shape[0]
    return d, np.stack([np.ascontiguousarray(b).ravel()[: d * d] for b in basis], axis=1)


def expand(m, target):
    return np.linalg.lstsq(m, target.ravel(), rcond=-1)[0]


def reference_structure_constants(basis):
    _, m = expansion_system(basis)
    table = {}
    for i, bi in enumerate(basis):
        for j, bj in enumerate(basis):
            if i == j:
                continue
            x = expand(m, bi @ bj - bj @ bi)
            for k, c in enumerate(x):
                if not is_negligible(c):
                    table[(i, j)] = (k, complex(c))
                    break
    return table


def reference_d_coefficients(basis):
    d, m = expansion_system(basis)
    table = {}
    for i, bi in enumerate(basis):
        for j, bj in enumerate(basis):
            anti = bi @ bj + bj @ bi
            if i == j:
                anti = anti - np.eye(d) / d
            x = expand(m, anti)
            for k, c in enumerate(x):
                if not is_negligible(c):
                    table[(i, j, k)] = complex(c) / 2
    return table


def assert_pair_tables_close(got, expected, rtol=RTOL, atol=ATOL):
    assert got.keys() == expected.keys()
    for key, (k, c) in expected.items():
        got_k, got_c = got[key]
        assert got_k == k, key
        assert np.isclose(got_c, c, rtol=rtol, atol=atol), (key, got_c, c)


def assert_triple_tables_close(got, expected, rtol=RTOL, atol=ATOL):
    assert got.keys() == expected.keys()
    for key, c in expected.items():
        assert np.isclose(got[key], c, rtol=rtol, atol=atol), (key, got[key], c)


# ---------------------------------------------------------------------------------------
# Bases
# ---------------------------------------------------------------------------------------

BASES = {
    "gellmann-2": lambda: zolva.gen_gellmann(2),
    "gellmann-3": lambda: zolva.gen_gellmann(3),
    "gellmann-4": lambda: zolva.gen_gellmann(4),
    "clock-shift-2": lambda: zolva.gen_sylvester(2),
    "clock-shift-3": lambda: zolva.gen_sylvester(3),
    "clock-shift-4": lambda: zolva.gen_sylvester(4),
    "random-4x2x2": lambda: random_basis(11, 4, 2),
    "random-6x3x3": lambda: random_basis(12, 6, 3),
    "random-3x3x3": lambda: random_basis(13, 3, 3),
    # more matrices than entries: the right-hand side is padded, minimum-norm solution
    "random-5x2x2": lambda: random_basis(14, 5, 2),
    "random-11x3x3": lambda: random_basis(15, 11, 3),
    # an exactly zero singular value: the minimum-norm halves appear
    "rank-deficient-sz-sx-sy-sz": lambda: [SZ, SX, SY, SZ],
    "rank-deficient-p0-p1-p0": lambda: [P0, P1, P0],
    "pauli": lambda: [SX, SY, SZ],
    "projectors": lambda: [P0, P1],
    "single-random": lambda: random_basis(16, 1, 3),
}


@pytest.fixture(params=list(BASES), ids=list(BASES))
def basis(request):
    return BASES[request.param]()


# ---------------------------------------------------------------------------------------
# Against the reference
# ---------------------------------------------------------------------------------------


def test_structure_constants_match_reference(basis):
    assert_pair_tables_close(
        zolva.get_structure_constants(basis), reference_structure_constants(basis)
    )


def test_d_coefficients_match_reference(basis):
    assert_triple_tables_close(zolva.get_d_coefficients(basis), reference_d_coefficients(basis))


def test_structure_constant_keys_and_targets(basis):
    n = len(basis)
    for (i, j), (k, _) in zolva.get_structure_constants(basis).items():
        assert i != j
        assert 0 <= i < n and 0 <= j < n and 0 <= k < n


def test_d_coefficient_keys(basis):
    n = len(basis)
    for i, j, k in zolva.get_d_coefficients(basis):
        assert 0 <= i < n and 0 <= j < n and 0 <= k < n


@pytest.mark.parametrize("func", [zolva.get_structure_constants, zolva.get_d_coefficients])
def test_two_calls_give_equal_tables(basis, func):
    assert func(basis) == func(basis)


def test_inputs_are_left_unchanged(basis):
    before = [b.copy() for b in basis]
    zolva.get_structure_constants(basis)
    zolva.get_d_coefficients(basis)
    for b, saved in zip(basis, before):
        np.testing.assert_array_equal(b, saved)


@pytest.mark.parametrize("d", [2, 3, 4])
def test_gellmann_structure_constants_are_antisymmetric(d):
    table = zolva.get_structure_constants(zolva.gen_gellmann(d))
    assert table
    for (i, j), (k, c) in table.items():
        k_swapped, c_swapped = table[(j, i)]
        assert k_swapped == k
        assert np.isclose(c_swapped, -c, rtol=0, atol=8 * np.finfo(float).eps * abs(c))


@pytest.mark.parametrize("d", [2, 3, 4])
def test_gellmann_d_coefficients_are_symmetric_in_the_pair(d):
    table = zolva.get_d_coefficients(zolva.gen_gellmann(d))
    for (i, j, k), c in table.items():
        assert np.isclose(table[(j, i, k)], c, rtol=0, atol=8 * np.finfo(float).eps * abs(c))


# ---------------------------------------------------------------------------------------
# Worked examples
# ---------------------------------------------------------------------------------------

EXACT = {"rtol": 0, "atol": 1e-15}


def test_pauli_structure_constants():
    expected = {
        (0, 1): (2, 2j),
        (1, 0): (2, -2j),
        (0, 2): (1, -2j),
        (2, 0): (1, 2j),
        (1, 2): (0, 2j),
        (2, 1): (0, -2j),
    }
    assert_pair_tables_close(zolva.get_structure_constants([SX, SY, SZ]), expected, **EXACT)


def test_clock_and_shift_two_commutator_is_twice_the_product():
    x, z, xz = zolva.gen_sylvester(2)
    np.testing.assert_array_equal(xz, x @ z)
    k, c = zolva.get_structure_constants([x, z, xz])[(0, 1)]
    assert k == 2
    assert np.isclose(c, 2, **EXACT)


def test_projector_d_coefficients():
    expected = {(0, 0, 0): 0.75, (0, 0, 1): -0.25, (1, 1, 0): -0.25, (1, 1, 1): 0.75}
    assert_triple_tables_close(zolva.get_d_coefficients([P0, P1]), expected, **EXACT)


def test_single_projector_d_coefficients():
    assert_triple_tables_close(zolva.get_d_coefficients([P0]), {(0, 0, 0): 0.75}, **EXACT)


def test_pauli_d_coefficients_are_empty():
    assert zolva.get_d_coefficients([SX, SY, SZ]) == {}


@pytest.mark.parametrize(
    "basis",
    [
        pytest.param([P0, P1], id="projectors"),
        pytest.param([np.diag([1, 2j, -3]).astype(complex), np.diag([0.5, 0, 7])], id="diag-3"),
        pytest.param([I2, SZ, P0], id="identity-sz-p0"),
    ],
)
def test_commuting_basis_has_no_structure_constants(basis):
    assert zolva.get_structure_constants([b.astype(np.complex128) for b in basis]) == {}


@pytest.mark.parametrize("matrix", [SX, P0, random_basis(3, 1, 3)[0]], ids=["sx", "p0", "random-3"])
def test_single_matrix_has_no_structure_constants(matrix):
    assert zolva.get_structure_constants([matrix]) == {}


def test_single_wide_matrix_has_no_structure_constants():
    # two rows make four entries, and a 2x3 matrix supplies them; no pair is visited
    assert zolva.get_structure_constants([np.arange(6, dtype=np.complex128).reshape(2, 3)]) == {}


# ---------------------------------------------------------------------------------------
# Recording rules
# ---------------------------------------------------------------------------------------


def test_only_the_first_commutator_component_is_kept():
    # [sx, sy] = 2i sz = 1*C1 + 3*C2; the larger part on C2 appears nowhere
    c1 = 1j * SZ + I2
    c2 = (1j * SZ - I2) / 3
    table = zolva.get_structure_constants([SX, SY, c1, c2])
    k, c = table[(0, 1)]
    assert k == 2
    assert np.isclose(c, 1, rtol=0, atol=1e-14)
    k, c = table[(1, 0)]
    assert k == 2
    assert np.isclose(c, -1, rtol=0, atol=1e-14)


@pytest.mark.parametrize(
    "scale, expected",
    [
        # [sx, sy] = 2i sz = (2i/scale) (scale P0) - 2i P1
        pytest.param(2e8, (3, -2j), id="exactly-1e-8-is-skipped"),
        pytest.param(2 / 1.5e-8, (0, 1.5e-8j), id="1.5e-8-is-first"),
        pytest.param(2 / 1.0000001e-8, (0, 1.0000001e-8j), id="just-above-is-first"),
    ],
)
def test_structure_constant_threshold(scale, expected):
    table = zolva.get_structure_constants([scale * P0, SX, SY, P1])
    k, c = table[(1, 2)]
    assert k == expected[0]
    assert np.isclose(c, expected[1], rtol=1e-6, atol=0)


@pytest.mark.parametrize("phase", [1, 1j], ids=["real", "imaginary"])
@pytest.mark.parametrize(
    "coefficient, stored",
    [
        pytest.param(1.5e-8, True, id="1.5e-8-stored"),
        pytest.param(1.0000001e-8, True, id="just-above-stored"),
        pytest.param(1e-8, False, id="exactly-1e-8-dropped"),
        pytest.param(0.9e-8, False, id="below-dropped"),
    ],
)
def test_d_coefficient_threshold(phase, coefficient, stored):
    # 2 P0 - I/2 = 1.5 P0 - 0.5 P1, and P1 enters the basis scaled so that its
    # coefficient is -coefficient (times the inverse phase)
    scaled = phase * (0.5 / coefficient) * P1
    table = zolva.get_d_coefficients([P0, scaled])
    assert np.isclose(table[(0, 0, 0)], 0.75, rtol=0, atol=1e-15)
    if stored:
        assert np.isclose(table[(0, 0, 1)], -coefficient / 2 / phase, rtol=1e-6, atol=0)
    else:
        assert (0, 0, 1) not in table


@pytest.mark.parametrize("func", [zolva.get_structure_constants, zolva.get_d_coefficients])
def test_nan_coefficients_are_not_negligible(func):
    # finite matrices whose products overflow: the products hold inf - inf = NaN. Either
    # the least-squares driver refuses them, or its NaN coefficients are kept, the first
    # one (k = 0) for a structure constant and all of them for d-coefficients
    basis = [1e200 * SX, 1e200 * SY]
    try:
        table = func(basis)
    except BaseException as exc:
        assert is_internal_error(exc), repr(exc)
        return
    if func is zolva.get_structure_constants:
        assert table.keys() == {(0, 1), (1, 0)}
        assert all(k == 0 and np.isnan(c) for k, c in table.values())
    else:
        assert len(table) == 8
        assert all(np.isnan(c) for c in table.values())


def test_rank_deficient_structure_constants_split_between_copies():
    # [sx, sy] = 2i sz, shared as i and i by the two copies of sz; the first is kept
    table = zolva.get_structure_constants([SZ, SX, SY, SZ])
    k, c = table[(1, 2)]
    assert k == 0
    assert np.isclose(c, 1j, rtol=0, atol=1e-15)
    k, c = table[(2, 1)]
    assert k == 0
    assert np.isclose(c, -1j, rtol=0, atol=1e-15)


def test_rank_deficient_d_coefficients_split_between_copies():
    table = zolva.get_d_coefficients([P0, P1, P0])
    expected = {
        # 2 P0 - I/2 = 1.5 P0 - 0.5 P1: 1.5 shared as 0.75 and 0.75, then halved
        (0, 0, 0): 0.375,
        (0, 0, 1): -0.25,
        (0, 0, 2): 0.375,
        (2, 2, 0): 0.375,
        (2, 2, 1): -0.25,
        (2, 2, 2): 0.375,
        # {P0, P0} = 2 P0 off the diagonal: 1 and 1, halved
        (0, 2, 0): 0.5,
        (0, 2, 2): 0.5,
        (2, 0, 0): 0.5,
        (2, 0, 2): 0.5,
        # 2 P1 - I/2 = -0.5 P0 + 1.5 P1
        (1, 1, 0): -0.125,
        (1, 1, 1): 0.75,
        (1, 1, 2): -0.125,
    }
    assert_triple_tables_close(table, expected, rtol=0, atol=1e-15)


# ---------------------------------------------------------------------------------------
# Hard bases: the result must not depend on which method expanded the products
# ---------------------------------------------------------------------------------------


def _random_3x3(seed=4):
    rng = np.random.default_rng(seed)
    return rng.normal(size=(3, 3)) + 1j * rng.normal(size=(3, 3))


def _hermitian(seed=5):
    a = _random_3x3(seed)
    return a + a.conj().T


def _with_duplicate():
    basis = random_basis(21, 6, 3)
    basis.insert(4, basis[1].copy())
    return basis


# Pairs whose two products are the same sums in the same order: the commutator is exactly
# zero, so no entry may appear, whatever the conditioning of the basis.
EXACTLY_COMMUTING = {
    "A-A": (lambda: [_random_3x3()] * 2, [(0, 1)]),
    "A-2A": (lambda: [_random_3x3(), 2 * _random_3x3()], [(0, 1)]),
    "A-minus-A": (lambda: [_random_3x3(), -_random_3x3()], [(0, 1)]),
    "A-iA": (lambda: [_random_3x3(), 1j * _random_3x3()], [(0, 1)]),
    "H-iH": (lambda: [_hermitian(), 1j * _hermitian()], [(0, 1)]),
    "duplicate-in-random": (_with_duplicate, [(1, 4)]),
    "large-commuting-blocks": (
        lambda: [np.kron(np.eye(2), 1e3 * _hermitian(7)), np.kron(np.eye(2), 1e3 * _hermitian(7)),
                 np.kron(np.diag([1.0, 0.0]), _random_3x3(8))],
        [(0, 1)],
    ),
}


@pytest.mark.parametrize("make_basis, pairs", list(EXACTLY_COMMUTING.values()),
                         ids=list(EXACTLY_COMMUTING))
def test_exactly_commuting_pairs_have_no_structure_constant(make_basis, pairs):
    table = zolva.get_structure_constants(make_basis())
    for i, j in pairs:
        assert (i, j) not in table and (j, i) not in table


def test_nearly_orthogonal_basis_of_different_norms_gives_the_least_squares_generator():
    def unit(r, c):
        e = np.zeros((3, 3), dtype=np.complex128)
        e[r, c] = 1
        return e

    others = [unit(r, c) for r, c in [(0, 2), (1, 1), (1, 2), (2, 0), (2, 1), (2, 2)]]
    basis = [1e6 * unit(0, 0), unit(1, 0) + 9e-14 * unit(0, 1), unit(0, 1), *others]
    # [1e6 E00, E01] = 1e6 E01: in this nearly orthogonal basis the least-squares expansion
    # puts it on generator 2, with nothing above the line on generator 1
    k, c = zolva.get_structure_constants(basis)[(0, 2)]
    assert k == 2
    assert c == pytest.approx(1e6, rel=1e-9)


@pytest.mark.parametrize("scale", [1e-165, 5e-162, 1e-150])
def test_tiny_projectors_keep_their_d_coefficients(scale):
    # {sP0, sP0} = 2s²P0 underflows or nearly so; what is left is -I/2 = -(P0 + P1)/(2s) in
    # the basis, halved: -1/(4s) on both generators of both diagonal pairs
    table = zolva.get_d_coefficients([scale * P0, scale * P1])
    assert sorted(table) == [(0, 0, 0), (0, 0, 1), (1, 1, 0), (1, 1, 1)]
    for value in table.values():
        assert value == pytest.approx(-0.25 / scale, rel=1e-12)


# ---------------------------------------------------------------------------------------
# Failures
# ---------------------------------------------------------------------------------------


def transposed(matrix):
    view = np.ascontiguousarray(matrix).T
    assert view.flags.f_contiguous and not view.flags.c_contiguous
    return view


ASYM = np.array([[1, 2j], [3, 4]], dtype=np.complex128)
WIDE = np.arange(6, dtype=np.complex128).reshape(2, 3)
TALL = np.arange(6, dtype=np.complex128).reshape(3, 2)
NAN = np.array([[np.nan, 1], [1, 0]], dtype=np.complex128)
NAN_IMAG = np.array([[0, complex(1, np.nan)], [1, 0]], dtype=np.complex128)

FAILING_BASES = {
    "empty": lambda: [],
    "2x2-then-3x3": lambda: [SX, np.eye(3, dtype=np.complex128)],
    "3x3-then-2x2": lambda: [np.eye(3, dtype=np.complex128), SX],
    "transposed-first": lambda: [transposed(ASYM), SX],
    "transposed-later": lambda: [SX, SY, transposed(ASYM)],
    "fortran-order-single": lambda: [np.asfortranarray(ASYM)],
    "tall-3x2-single": lambda: [TALL],
    "tall-3x2-first": lambda: [TALL, TALL],
    "wide-2x3-pair": lambda: [WIDE, WIDE],
    "wide-2x3-then-2x2": lambda: [WIDE, SX],
    "nan-first": lambda: [NAN, SX],
    "nan-later": lambda: [SX, SY, NAN],
    "nan-imaginary": lambda: [SX, NAN_IMAG],
}


@pytest.mark.parametrize("func", [zolva.get_structure_constants, zolva.get_d_coefficients])
@pytest.mark.parametrize("make_basis", list(FAILING_BASES.values()), ids=list(FAILING_BASES))
def test_unusable_basis_raises_internal_error(func, make_basis):
    assert_internal_error(func, make_basis())


def test_wide_single_matrix_fails_d_coefficients_at_the_first_pair():
    assert_internal_error(zolva.get_d_coefficients, [WIDE])


def test_internal_error_leaves_basis_writeable():
    basis = [SX.copy(), transposed(ASYM.copy())]
    assert_internal_error(zolva.get_structure_constants, basis)
    assert all(b.flags.writeable for b in basis)
