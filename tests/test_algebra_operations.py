"""Algebra operations through a coefficient table: su_commutator, cross and dot.

The three operations are plain loops of complex products and sums, so they are compared
bit for bit against deliberately naive references written below. Every complex product in
the references is written out with Python floats as (ac - bd) + (ad + bc)i and every sum
part by part, in the visiting order: i ascending, then j ascending (then k for dot).
Physics identities on the clock-and-shift and Gell-Mann bases are checked as well.
"""

import itertools
import math

import numpy as np
import pytest

import zolva
from helpers import PAULI, SX, SY, SZ, assert_internal_error, column


# ---------------------------------------------------------------------------------------
# Helpers and naive references
# ---------------------------------------------------------------------------------------





def row(*values):
    return np.array(values, dtype=np.complex128).reshape(1, -1)


def mul(x, y):
    a, b = x.real, x.imag
    c, d = y.real, y.imag
    return complex(a * c - b * d, a * d + b * c)


def add(x, y):
    return complex(x.real + y.real, x.imag + y.imag)


def elements(array):
    """Coefficients in row-major position order, whatever the memory layout."""
    return [complex(v) for v in np.asarray(array).ravel(order="C")]


def zero_grid(rows, cols):
    return [[complex(0.0, 0.0)] * cols for _ in range(rows)]


def to_array(grid, rows, cols):
    out = np.zeros((rows, cols), dtype=np.complex128)
    for r in range(rows):
        for s in range(cols):
            out[r, s] = grid[r][s]
    return out


class BeyondBasis(Exception):
    pass


def reference_su_commutator(l_a, l_b, f_ijk, basis):
    n = basis[0].shape[0]
    result = zero_grid(n, n)
    for i, a in enumerate(elements(l_a)):
        for j, b in enumerate(elements(l_b)):
            entry = f_ijk.get((i, j))
            if entry is None:
                continue
            k, c = entry
            term = mul(mul(a, b), c)
            if not np.hypot(term.real, term.imag) > 1e-8:
                continue
            if k >= len(basis):
                raise BeyondBasis
            target = np.broadcast_to(basis[k], (n, n))
            for r in range(n):
                for s in range(n):
                    result[r][s] = add(result[r][s], mul(term, complex(target[r, s])))
    return to_array(result, n, n)


def reference_cross(l_a, l_b, f_ijk):
    rows, cols = l_a.shape
    result = zero_grid(rows, cols)
    for i, a in enumerate(elements(l_a)):
        for j, b in enumerate(elements(l_b)):
            entry = f_ijk.get((i, j))
            if entry is None:
                continue
            k, c = entry
            if k < rows:
                result[k][0] = add(result[k][0], mul(mul(c, a), b))
    return to_array(result, rows, cols)


def orderings(i, j, k):
    return [(i, j, k), (i, k, j), (j, i, k), (j, k, i), (k, i, j), (k, j, i)]


def reference_dot(l_a, l_b, f_ijk):
    rows, cols = l_a.shape
    result = zero_grid(rows, cols)
    for i, a in enumerate(elements(l_a)):
        for j, b in enumerate(elements(l_b)):
            for k in range(rows):
                for key in orderings(i, j, k):
                    if key in f_ijk:
                        result[k][0] = add(result[k][0], mul(mul(f_ijk[key], a), b))
                        break
    return to_array(result, rows, cols)


def assert_bits_equal(got, expected):
    assert isinstance(got, np.ndarray)
    assert got.dtype == np.complex128
    assert got.shape == expected.shape
    np.testing.assert_array_equal(got.view(np.uint64), expected.view(np.uint64))


E0, E1 = column(1, 0, 0), column(0, 1, 0)
ONES = column(1, 1, 1)


# ---------------------------------------------------------------------------------------
# su_commutator: worked examples and edges
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize("shape", [(3, 1), (1, 3)], ids=["columns", "rows"])
def test_su_commutator_single_entry(shape):
    got = zolva.su_commutator(E0.reshape(shape), E1.reshape(shape), {(0, 1): (2, 2j)}, PAULI)
    assert_bits_equal(got, reference_su_commutator(E0, E1, {(0, 1): (2, 2j)}, PAULI))
    np.testing.assert_array_equal(got, 2j * SZ)


@pytest.mark.parametrize(
    "l_a, l_b, f_ijk",
    [
        pytest.param(ONES, ONES, {}, id="empty-table"),
        pytest.param(E0, E1, {(1, 0): (2, 1), (0, 3): (2, 1), (5, 1): (0, 1)}, id="no-matching-key"),
        pytest.param(np.zeros((0, 3), complex), ONES, {(0, 0): (2, 1)}, id="empty-l_a"),
        pytest.param(ONES, np.zeros((2, 0), complex), {(0, 0): (2, 1)}, id="empty-l_b"),
        pytest.param(E0, E1, {(0, 1): (0, 0)}, id="zero-coefficient"),
    ],
)
def test_su_commutator_zero_results(l_a, l_b, f_ijk):
    got = zolva.su_commutator(l_a, l_b, f_ijk, PAULI)
    assert_bits_equal(got, np.zeros((2, 2), dtype=np.complex128))


@pytest.mark.parametrize(
    "l_a, l_b",
    [
        pytest.param(column(0, 1, 0), E1, id="a_i-zero"),
        pytest.param(E0, column(1, 0, 0), id="b_j-zero"),
        pytest.param(column(0.0, 1, 1), column(1, -0.0, 1), id="signed-zeros"),
    ],
)
def test_zero_term_never_checks_the_target(l_a, l_b):
    got = zolva.su_commutator(l_a, l_b, {(0, 1): (99, 5j), (1, 1): (2, 1)}, PAULI)
    assert_bits_equal(got, reference_su_commutator(l_a, l_b, {(1, 1): (2, 1)}, PAULI))


@pytest.mark.parametrize(
    "c, added",
    [
        pytest.param(1e-8, False, id="exactly-1e-8-real"),
        pytest.param(-1e-8j, False, id="exactly-1e-8-imaginary"),
        pytest.param(1.0000001e-8, True, id="just-above-real"),
        pytest.param(1.0000001e-8j, True, id="just-above-imaginary"),
        pytest.param(complex(np.nan, 0), False, id="nan-modulus"),
        pytest.param(complex(0, np.inf), True, id="infinite"),
    ],
)
def test_su_commutator_threshold(c, added):
    got = zolva.su_commutator(E0, E1, {(0, 1): (0, c)}, PAULI)
    expected = reference_su_commutator(E0, E1, {(0, 1): (0, c)}, PAULI)
    if added:
        assert np.any(got != 0)
        np.testing.assert_array_equal(got, expected)
    else:
        assert_bits_equal(got, np.zeros((2, 2), dtype=np.complex128))


def test_dropped_term_never_checks_the_target():
    got = zolva.su_commutator(E0, E1, {(0, 1): (7, 1e-8)}, PAULI)
    assert_bits_equal(got, np.zeros((2, 2), dtype=np.complex128))


@pytest.mark.parametrize("f_ijk", [{(0, 1): (3, 1)}, {(0, 1): (2**63, 1j)}], ids=["k=n", "k-huge"])
def test_passing_term_beyond_the_basis_fails(f_ijk):
    assert_internal_error(zolva.su_commutator, E0, E1, f_ijk, PAULI)


@pytest.mark.parametrize("f_ijk", [{}, {(0, 1): (0, 1)}], ids=["empty-table", "one-entry"])
def test_su_commutator_empty_basis_fails(f_ijk):
    assert_internal_error(zolva.su_commutator, E0, E1, f_ijk, [])


def test_result_side_is_the_row_count_of_the_first_matrix():
    wide = np.arange(6, dtype=np.complex128).reshape(2, 3)
    basis = [wide, SX]
    got = zolva.su_commutator(E0, E1, {(0, 1): (1, 3)}, basis)
    assert_bits_equal(got, reference_su_commutator(E0, E1, {(0, 1): (1, 3)}, basis))
    np.testing.assert_array_equal(got, 3 * SX)
    assert_internal_error(zolva.su_commutator, E0, E1, {(0, 1): (0, 3)}, basis)


@pytest.mark.parametrize(
    "shape",
    [(1, 1), (1, 3), (3, 1)],
    ids=["1x1", "row", "column"],
)
def test_basis_matrix_is_broadcast(shape):
    rng = np.random.default_rng(4)
    small = rng.standard_normal(shape) + 1j * rng.standard_normal(shape)
    basis = [np.eye(3, dtype=np.complex128), small]
    f_ijk = {(0, 1): (1, 0.5 - 2j), (1, 1): (0, 1j)}
    got = zolva.su_commutator(ONES, ONES, f_ijk, basis)
    assert_bits_equal(got, reference_su_commutator(ONES, ONES, f_ijk, basis))
    np.testing.assert_allclose(got, (0.5 - 2j) * np.broadcast_to(small, (3, 3)) + 1j * np.eye(3))


@pytest.mark.parametrize("shape", [(2, 2), (3, 2), (2, 3), (1, 2)], ids=str)
def test_basis_matrix_that_cannot_be_broadcast_fails(shape):
    basis = [np.eye(3, dtype=np.complex128), np.ones(shape, dtype=np.complex128)]
    assert_internal_error(zolva.su_commutator, E0, E1, {(0, 1): (1, 1)}, basis)


def test_unused_unbroadcastable_matrix_is_harmless():
    basis = [np.eye(3, dtype=np.complex128), np.ones((2, 2), dtype=np.complex128)]
    got = zolva.su_commutator(E0, E1, {(0, 1): (0, 2)}, basis)
    np.testing.assert_array_equal(got, 2 * np.eye(3))


def test_su_commutator_accepts_column_major_basis():
    rng = np.random.default_rng(8)
    basis = [rng.standard_normal((3, 3)) + 1j * rng.standard_normal((3, 3)) for _ in range(3)]
    f_ijk = {(0, 1): (2, 1 + 1j), (2, 0): (1, -3), (1, 1): (0, 0.25j)}
    l = column(1, 2j, -1)
    expected = reference_su_commutator(l, l, f_ijk, basis)
    got = zolva.su_commutator(l, l, f_ijk, [np.asfortranarray(b) for b in basis])
    assert_bits_equal(got, expected)


# ---------------------------------------------------------------------------------------
# cross: worked examples and edges
# ---------------------------------------------------------------------------------------


def test_cross_single_entry():
    got = zolva.cross(E0, E1, {(0, 1): (2, 2j)})
    assert_bits_equal(got, column(0, 0, 2j))


def test_cross_row_l_a_keeps_only_row_zero():
    got = zolva.cross(E0.reshape(1, 3), E1, {(0, 1): (2, 2j)})
    assert_bits_equal(got, np.zeros((1, 3), dtype=np.complex128))


def test_cross_square_l_a_writes_column_zero_only():
    l_a = np.array([[1, 2], [3, 4]], dtype=np.complex128)
    f_ijk = {(0, 0): (1, 1), (1, 0): (0, 1j), (3, 0): (1, 2), (2, 0): (5, 100)}
    got = zolva.cross(l_a, column(1), f_ijk)
    assert_bits_equal(got, np.array([[2j, 0], [9, 0]], dtype=np.complex128))


@pytest.mark.parametrize("shape", [(4, 1), (1, 4), (2, 2)], ids=str)
def test_cross_shape_of_l_b_does_not_matter(shape):
    l_b = np.array([1, 2j, 3, -4], dtype=np.complex128).reshape(shape)
    f_ijk = {(0, 1): (2, 1), (1, 2): (0, 1j), (2, 3): (1, 1), (0, 4): (1, 99)}
    assert_bits_equal(zolva.cross(ONES, l_b, f_ijk), column(3j, -4, 2j))


def test_cross_ignores_targets_beyond_the_rows():
    f_ijk = {(0, 1): (3, 1), (1, 0): (2**64 - 1, 1), (0, 0): (1, 2)}
    assert_bits_equal(zolva.cross(ONES, ONES, f_ijk), column(0, 2, 0))


@pytest.mark.parametrize("func", [zolva.cross, zolva.dot], ids=["cross", "dot"])
def test_empty_table_gives_zeros_of_the_shape_of_l_a(func):
    l_a = np.arange(6, dtype=np.complex128).reshape(2, 3)
    assert_bits_equal(func(l_a, ONES, {}), np.zeros((2, 3), dtype=np.complex128))


@pytest.mark.parametrize("shape", [(0, 3), (3, 0), (0, 0)], ids=str)
@pytest.mark.parametrize("func", [zolva.cross, zolva.dot], ids=["cross", "dot"])
def test_empty_l_a_gives_empty_result(func, shape):
    f_ijk = {(0, 0): (0, 1)} if func is zolva.cross else {(0, 0, 0): 1}
    got = func(np.zeros(shape, dtype=np.complex128), ONES, f_ijk)
    assert got.dtype == np.complex128 and got.shape == shape


@pytest.mark.parametrize(
    "c, a",
    [
        pytest.param(complex(np.nan, 0), 1, id="nan-coefficient"),
        pytest.param(complex(np.inf, 0), 1, id="inf-coefficient"),
        pytest.param(1, complex(0, np.inf), id="inf-element"),
        pytest.param(1e-12, 1, id="tiny"),
    ],
)
def test_cross_adds_every_term(c, a):
    l_a = column(a, 1)
    got = zolva.cross(l_a, column(1), {(0, 0): (1, c)})
    expected = reference_cross(l_a, column(1), {(0, 0): (1, c)})
    assert not expected[1, 0] == 0
    np.testing.assert_array_equal(got, expected)


# ---------------------------------------------------------------------------------------
# dot: worked examples and edges
# ---------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "l_a, l_b, f_ijk, expected",
    [
        pytest.param(E0, E1, {(0, 1, 2): 1}, column(0, 0, 1), id="single-entry"),
        pytest.param(E0, E1, {(2, 1, 0): 1}, column(0, 0, 1), id="sixth-ordering"),
        pytest.param(ONES, ONES, {(0, 1, 2): 1}, column(2, 2, 2), id="every-ordering"),
        pytest.param(ONES, ONES, {(0, 1, 2): 1, (1, 0, 2): 5}, column(10, 2, 6), id="first-wins"),
        pytest.param(ONES, ONES, {(1, 0, 2): 5, (0, 1, 2): 1}, column(10, 2, 6), id="insertion-order"),
        pytest.param(ONES.reshape(1, 3), ONES, {(0, 1, 2): 1, (1, 0, 2): 5}, row(10, 0, 0), id="row"),
        pytest.param(ONES, ONES, {(0, 0, 0): 3}, column(3, 0, 0), id="all-equal"),
        pytest.param(ONES, ONES, {(0, 0, 1): 1}, column(2, 1, 0), id="two-equal"),
        pytest.param(ONES, ONES, {(0, 1, 5): 1, (3, 0, 0): 1}, column(0, 0, 0), id="outside"),
    ],
)
def test_dot_examples(l_a, l_b, f_ijk, expected):
    got = zolva.dot(l_a, l_b, f_ijk)
    assert_bits_equal(got, reference_dot(l_a, l_b, f_ijk))
    np.testing.assert_array_equal(got, expected)


def test_dot_adds_nan_terms():
    got = zolva.dot(ONES, ONES, {(0, 1, 2): complex(np.nan, 0), (0, 0, 0): 1})
    assert np.isnan(got[2, 0]) and np.isnan(got[1, 0]) and np.isnan(got[0, 0])


# ---------------------------------------------------------------------------------------
# Summation order
# ---------------------------------------------------------------------------------------

BIG = 1e16
ORDERED = [BIG, 1.0, -BIG]


def visiting_order_sum(values):
    total = 0.0
    for v in values:
        total += v
    return total


def test_order_matters_for_these_terms():
    assert visiting_order_sum(ORDERED) != math.fsum(ORDERED)
    assert visiting_order_sum(ORDERED) != visiting_order_sum([BIG, -BIG, 1.0])


def test_cross_sums_in_visiting_order():
    f_ijk = {(2, 0): (0, 1), (0, 0): (0, 1), (1, 0): (0, 1)}
    got = zolva.cross(column(*ORDERED), column(1), f_ijk)
    assert got[0, 0] == visiting_order_sum(ORDERED)


def test_cross_visits_j_inside_i():
    # terms in visiting order: (0,0)->BIG, (0,1)->1, (1,0)->-BIG; ordering by j first
    # would add BIG, -BIG, then 1
    f_ijk = {(1, 0): (0, 1), (0, 1): (0, 1), (0, 0): (0, 1), (1, 1): (5, 1)}
    got = zolva.cross(column(1, -1), column(BIG, 1.0), f_ijk)
    assert got[0, 0] == visiting_order_sum(ORDERED)
    assert_bits_equal(got, reference_cross(column(1, -1), column(BIG, 1.0), f_ijk))


def test_dot_sums_in_visiting_order():
    f_ijk = {(2, 0, 0): 1, (0, 0, 0): 1, (1, 0, 0): 1}
    l_a = column(*ORDERED)
    got = zolva.dot(l_a, column(1), f_ijk)
    assert got[0, 0] == visiting_order_sum(ORDERED)
    assert_bits_equal(got, reference_dot(l_a, column(1), f_ijk))


def test_su_commutator_sums_in_visiting_order():
    f_ijk = {(2, 0): (0, 1), (0, 0): (0, 1), (1, 0): (0, 1)}
    basis = [np.ones((1, 1), dtype=np.complex128)]
    got = zolva.su_commutator(column(*ORDERED), column(1), f_ijk, basis)
    assert got[0, 0] == visiting_order_sum(ORDERED)


# three factors whose three groupings all round differently
GA, GB, GC = 0.1 + 0.7j, 0.3 - 0.9j, -0.6 + 0.45j


def test_groupings_differ_for_these_factors():
    groupings = {mul(mul(GC, GA), GB), mul(mul(GA, GB), GC), mul(GA, mul(GB, GC))}
    assert len(groupings) == 3


@pytest.mark.parametrize(
    "func, f_ijk",
    [
        pytest.param(zolva.cross, {(0, 0): (0, GC)}, id="cross"),
        pytest.param(zolva.dot, {(0, 0, 0): GC}, id="dot"),
    ],
)
def test_table_value_times_a_then_b(func, f_ijk):
    got = func(column(GA), column(GB), f_ijk)
    assert got[0, 0] == mul(mul(GC, GA), GB)


def test_su_commutator_a_times_b_then_table_value():
    got = zolva.su_commutator(column(GA), column(GB), {(0, 0): (0, GC)}, [np.ones((1, 1), complex)])
    assert got[0, 0] == mul(mul(GA, GB), GC)


# ---------------------------------------------------------------------------------------
# Identities
# ---------------------------------------------------------------------------------------


def random_coefficients(rng, n):
    return rng.standard_normal((n, 1)) + 1j * rng.standard_normal((n, 1))


def combine(coefficients, basis):
    return sum(coefficients[k, 0] * basis[k] for k in range(len(basis)))


def assert_close_to(got, expected):
    scale = max(1.0, float(np.abs(expected).max()))
    np.testing.assert_allclose(got, expected, rtol=0, atol=64 * np.finfo(float).eps * scale)


# every commutator of these bases lies along one basis matrix, so the table is complete
COMPLETE_TABLE_BASES = {
    "gellmann-2": lambda: zolva.gen_gellmann(2),
    "clock-shift-2": lambda: zolva.gen_sylvester(2),
    "clock-shift-3": lambda: zolva.gen_sylvester(3),
    "clock-shift-4": lambda: zolva.gen_sylvester(4),
}


@pytest.mark.parametrize("seed", [0, 1])
@pytest.mark.parametrize(
    "make_basis", list(COMPLETE_TABLE_BASES.values()), ids=list(COMPLETE_TABLE_BASES)
)
def test_commutator_identities(make_basis, seed):
    basis = make_basis()
    rng = np.random.default_rng(seed)
    a, b = random_coefficients(rng, len(basis)), random_coefficients(rng, len(basis))
    ma, mb = combine(a, basis), combine(b, basis)
    commutator = ma @ mb - mb @ ma
    f_ijk = zolva.get_structure_constants(basis)
    assert_close_to(zolva.su_commutator(a, b, f_ijk, basis), commutator)
    assert_close_to(combine(zolva.cross(a, b, f_ijk), basis), commutator)
    # the commutator is antisymmetric, and so is each operation on these tables
    assert_close_to(zolva.cross(b, a, f_ijk), -zolva.cross(a, b, f_ijk))


@pytest.mark.parametrize("seed", [0, 1])
@pytest.mark.parametrize("d", [2, 3, 4])
def test_dot_gives_the_traceless_half_anticommutator_for_gellmann(d, seed):
    # the Gell-Mann d-coefficients are symmetric under every reordering of the key, so the
    # first ordering found always holds the right value
    basis = zolva.gen_gellmann(d)
    rng = np.random.default_rng(seed)
    a, b = random_coefficients(rng, len(basis)), random_coefficients(rng, len(basis))
    ma, mb = combine(a, basis), combine(b, basis)
    anti = ma @ mb + mb @ ma
    expected = (anti - np.trace(anti) / d * np.eye(d)) / 2
    assert_close_to(combine(zolva.dot(a, b, zolva.get_d_coefficients(basis)), basis), expected)


@pytest.mark.parametrize("d", [3, 4])
def test_gellmann_operations_follow_their_tables(d):
    # these tables keep only the first component of some commutators; the operations
    # still follow the table exactly
    basis = zolva.gen_gellmann(d)
    rng = np.random.default_rng(d)
    a, b = random_coefficients(rng, len(basis)), random_coefficients(rng, len(basis))
    f_ijk = zolva.get_structure_constants(basis)
    g_ijk = zolva.get_d_coefficients(basis)
    assert_bits_equal(zolva.su_commutator(a, b, f_ijk, basis), reference_su_commutator(a, b, f_ijk, basis))
    assert_bits_equal(zolva.cross(a, b, f_ijk), reference_cross(a, b, f_ijk))
    assert_bits_equal(zolva.dot(a, b, g_ijk), reference_dot(a, b, g_ijk))


def test_dot_on_clock_and_shift_follows_the_lookup():
    # the clock-and-shift d-coefficients are not symmetric under reordering, so the lookup
    # picks up values stored under other orderings
    basis = zolva.gen_sylvester(3)
    g_ijk = zolva.get_d_coefficients(basis)
    assert any(
        not np.isclose(g_ijk.get(p, 0), c) for key, c in g_ijk.items() for p in itertools.permutations(key)
    )
    rng = np.random.default_rng(3)
    a, b = random_coefficients(rng, 8), random_coefficients(rng, 8)
    assert_bits_equal(zolva.dot(a, b, g_ijk), reference_dot(a, b, g_ijk))


# ---------------------------------------------------------------------------------------
# Bit identity with the naive references on random tables
# ---------------------------------------------------------------------------------------

N = 6
SHAPES = {"column": (N, 1), "row": (1, N), "2x3": (2, 3)}
LAYOUTS = ["C", "F", "reversed"]


def laid_out(values, layout):
    if layout == "C":
        return np.ascontiguousarray(values)
    if layout == "F":
        return np.asfortranarray(values)
    view = np.ascontiguousarray(values[::-1, ::-1])[::-1, ::-1]
    assert view.strides[0] < 0 and view.strides[1] < 0
    return view


def random_values(rng, shape):
    values = rng.standard_normal(shape) * 10.0 ** rng.integers(-4, 5, size=shape)
    values = values + 1j * rng.standard_normal(shape)
    flat = values.reshape(-1)
    flat[rng.integers(0, flat.size)] = 0
    flat[rng.integers(0, flat.size)] = complex(-0.0, 0.0)
    return values


def random_coefficient(rng):
    magnitude = 10.0 ** rng.integers(-10, 4)
    return complex(rng.standard_normal() * magnitude, rng.standard_normal() * magnitude)


def random_pair_table(rng, targets):
    table = {}
    for _ in range(30):
        key = (int(rng.integers(0, N + 2)), int(rng.integers(0, N + 2)))
        table[key] = (int(rng.integers(0, targets)), random_coefficient(rng))
    return table


def random_triple_table(rng):
    table = {}
    for _ in range(40):
        i, j, k = (int(v) for v in rng.integers(0, N + 2, size=3))
        form = rng.integers(0, 4)
        key = [(i, j, k), (i, i, k), (i, k, k), (k, k, k)][form]
        table[key] = random_coefficient(rng)
    return table


def random_basis(rng, side):
    shapes = [(side, side)] * 5 + [(1, 1), (1, side), (side, 1)]
    order = rng.permutation(len(shapes) - 1) + 1
    shapes = [shapes[0]] + [shapes[p] for p in order]
    return [rng.standard_normal(s) + 1j * rng.standard_normal(s) for s in shapes]


@pytest.fixture(params=[0, 1, 2], ids=lambda s: f"seed{s}")
def rng(request):
    return np.random.default_rng(1000 + request.param)


@pytest.fixture(params=list(SHAPES), ids=lambda s: f"a-{s}")
def a_shape(request):
    return SHAPES[request.param]


@pytest.fixture(params=list(SHAPES), ids=lambda s: f"b-{s}")
def b_shape(request):
    return SHAPES[request.param]


@pytest.fixture(params=LAYOUTS)
def layout(request):
    return request.param


@pytest.fixture
def coefficient_pair(rng, a_shape, b_shape, layout):
    l_a = random_values(rng, a_shape)
    l_b = random_values(rng, b_shape)
    return l_a, l_b, laid_out(l_a, layout), laid_out(l_b, layout)


def test_su_commutator_bits_match_reference(rng, coefficient_pair):
    l_a, l_b, arg_a, arg_b = coefficient_pair
    basis = random_basis(rng, 3)
    f_ijk = random_pair_table(rng, len(basis))
    expected = reference_su_commutator(l_a, l_b, f_ijk, basis)
    assert_bits_equal(zolva.su_commutator(arg_a, arg_b, f_ijk, basis), expected)


def test_cross_bits_match_reference(rng, coefficient_pair):
    l_a, l_b, arg_a, arg_b = coefficient_pair
    f_ijk = random_pair_table(rng, N + 3)
    assert_bits_equal(zolva.cross(arg_a, arg_b, f_ijk), reference_cross(l_a, l_b, f_ijk))


def test_dot_bits_match_reference(rng, coefficient_pair):
    l_a, l_b, arg_a, arg_b = coefficient_pair
    f_ijk = random_triple_table(rng)
    assert_bits_equal(zolva.dot(arg_a, arg_b, f_ijk), reference_dot(l_a, l_b, f_ijk))


def test_dense_tables_match_reference(rng):
    # every key present: many terms per row, where the order of addition shows
    l_a, l_b = random_values(rng, (N, 1)), random_values(rng, (N, 1))
    pair = {(i, j): (int(rng.integers(0, N)), random_coefficient(rng)) for i in range(N) for j in range(N)}
    triple = {key: random_coefficient(rng) for key in itertools.product(range(N), repeat=3)}
    basis = random_basis(rng, 4)
    pair_in_basis = {key: (k % len(basis), c) for key, (k, c) in pair.items()}
    assert_bits_equal(zolva.cross(l_a, l_b, pair), reference_cross(l_a, l_b, pair))
    assert_bits_equal(zolva.dot(l_a, l_b, triple), reference_dot(l_a, l_b, triple))
    assert_bits_equal(
        zolva.su_commutator(l_a, l_b, pair_in_basis, basis),
        reference_su_commutator(l_a, l_b, pair_in_basis, basis),
    )


def test_same_array_as_both_arguments(rng):
    l = random_values(rng, (N, 1))
    pair = random_pair_table(rng, N)
    triple = random_triple_table(rng)
    assert_bits_equal(zolva.cross(l, l, pair), reference_cross(l, l, pair))
    assert_bits_equal(zolva.dot(l, l, triple), reference_dot(l, l, triple))
    assert l.flags.writeable
