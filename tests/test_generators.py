"""Generator matrices: clock-and-shift and generalized Gell-Mann bases of su(d), spin-j
matrices of su(2) and sl(2).

The generators are exact constructions, so most checks compare bit patterns (signed zeros
included) against deliberately naive pure-Python references written below. Complex
numbers in the references are (real, imag) pairs of Python floats, and every complex
product is written out as (ac - bd) + (ad + bc)i: Python's complex `*` is not used
because it may round differently.
"""

import functools
import math

import numpy as np
import pytest

import zolva
from helpers import assert_internal_error

EPS = np.finfo(np.float64).eps
ZERO = (0.0, 0.0)
ONE = (1.0, 0.0)


# ---------------------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------------------


def assert_refused_for_size(fn, *args):
    """Too big to build: MemoryError or InternalError, the interpreter intact."""
    with pytest.raises(BaseException) as info:
        fn(*args)
    assert isinstance(info.value, MemoryError) or is_internal_error(info.value), repr(
        info.value
    )


def pairs_to_array(pairs):
    """A square matrix of (re, im) pairs as complex128, keeping every bit."""
    return np.array(pairs, dtype=np.float64).view(np.complex128)[..., 0]


def sparse_complex(n, entries):
    """n x n complex128 with +0 + 0i everywhere except the given {(r, c): (re, im)}."""
    rows = [[ZERO] * n for _ in range(n)]
    for (r, c), value in entries.items():
        rows[r][c] = value
    return pairs_to_array(rows)


def sparse_real(n, entries):
    out = np.zeros((n, n), dtype=np.float64)
    for (r, c), value in entries.items():
        out[r, c] = value
    return out


def bit_pattern(a):
    a = np.ascontiguousarray(a)
    if a.dtype == np.complex128:
        a = a.view(np.float64).reshape(a.shape + (2,))
    return a.view(np.uint64)


def assert_same_bits(got, expected):
    assert isinstance(got, np.ndarray)
    assert got.dtype == expected.dtype
    assert got.shape == expected.shape
    got_bits, expected_bits = bit_pattern(got), bit_pattern(expected)
    differ = np.argwhere(got_bits != expected_bits)
    if differ.size:
        g = np.ascontiguousarray(got)
        e = np.ascontiguousarray(expected)
        if g.dtype == np.complex128:
            g = g.view(np.float64).reshape(g.shape + (2,))
            e = e.view(np.float64).reshape(e.shape + (2,))
        shown = [
            f"{tuple(int(i) for i in idx)}: got {g[tuple(idx)]!r}, expected {e[tuple(idx)]!r}"
            for idx in differ[:8]
        ]
        pytest.fail("bit patterns differ at\n" + "\n".join(shown))


def assert_same_list_bits(got, expected):
    assert type(got) is list
    assert len(got) == len(expected)
    for index, (g, e) in enumerate(zip(got, expected)):
        try:
            assert_same_bits(g, e)
        except AssertionError as err:
            raise AssertionError(f"matrix {index}: {err}") from None


def assert_no_shared_memory(arrays):
    for a in range(len(arrays)):
        for b in range(a + 1, len(arrays)):
            assert not np.shares_memory(arrays[a], arrays[b]), (a, b)


# ---------------------------------------------------------------------------------------
# Naive complex arithmetic on (re, im) pairs
# ---------------------------------------------------------------------------------------


def c_mul(a, b):
    return (a[0] * b[0] - a[1] * b[1], a[0] * b[1] + a[1] * b[0])


def c_add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def c_square(x):
    return (x[0] * x[0] - x[1] * x[1], x[0] * x[1] + x[0] * x[1])


def zero_matrix(d):
    return [[ZERO] * d for _ in range(d)]


def diagonal_matrix(values):
    m = zero_matrix(len(values))
    for k, value in enumerate(values):
        m[k][k] = value
    return m


def mat_mul(a, b):
    rows, inner, cols = len(a), len(b), len(b[0])
    out = zero_matrix(rows)
    for r in range(rows):
        for c in range(cols):
            total = (0.0, 0.0)
            for q in range(inner):
                total = c_add(total, c_mul(a[r][q], b[q][c]))
            out[r][c] = total
    return out


def scalar_times(s, m):
    return [[c_mul(s, entry) for entry in row] for row in m]


# ---------------------------------------------------------------------------------------
# Clock-and-shift basis
# ---------------------------------------------------------------------------------------


def power_by_squaring(base, exponent):
    """Low bit first: strip factors of two, then accumulate the odd bits."""
    if exponent == 0:
        return ONE
    while exponent % 2 == 0:
        base = c_square(base)
        exponent //= 2
    if exponent == 1:
        return base
    accumulator = base
    while exponent > 1:
        exponent //= 2
        base = c_square(base)
        if exponent % 2 == 1:
            accumulator = c_mul(accumulator, base)
    return accumulator


def root_of_unity(d):
    theta = 6.283185307179586 / float(d)
    magnitude = math.exp(0.0)
    return (magnitude * math.cos(theta), magnitude * math.sin(theta))


@functools.lru_cache(maxsize=None)
def sylvester_reference(d):
    x = zero_matrix(d)
    for i in range(1, d):
        x[i][i - 1] = ONE
    x[0][d - 1] = ONE
    omega = root_of_unity(d)
    z = diagonal_matrix([power_by_squaring(omega, k) for k in range(d)])

    basis = [x, z]
    p = x
    for a in range(1, d + 1):
        q = z
        for c in range(1, d + 1):
            skipped = (a == 1 and c == d) or (a == d and c == 1) or (a == d and c == d)
            if not skipped:
                basis.append(mat_mul(p, q))
            q = mat_mul(q, z)
        p = mat_mul(p, x)
    return [pairs_to_array(m) for m in basis]


def sylvester_powers(d):
    """(a, c) of every list position, X being (1, 0) and Z being (0, 1)."""
    order = [(1, 0), (0, 1)]
    for a in range(1, d + 1):
        for c in range(1, d + 1):
            if (a, c) not in ((1, d), (d, 1), (d, d)):
                order.append((a, c))
    return order


SYLVESTER_DIMENSIONS = list(range(1, 13))


@pytest.mark.parametrize("d", SYLVESTER_DIMENSIONS, ids=lambda d: f"d={d}")
def test_sylvester_matches_naive_dense_construction(d):
    assert_same_list_bits(zolva.gen_sylvester(d), sylvester_reference(d))


def test_sylvester_d1_is_two_ones():
    one = sparse_complex(1, {(0, 0): ONE})
    assert_same_list_bits(zolva.gen_sylvester(1), [one, one])


def test_sylvester_d2_shift_clock_and_product():
    omega = (-1.0, 1.2246467991473532e-16)
    x = sparse_complex(2, {(0, 1): ONE, (1, 0): ONE})
    z = sparse_complex(2, {(0, 0): ONE, (1, 1): omega})
    xz = sparse_complex(2, {(0, 1): omega, (1, 0): ONE})
    assert_same_list_bits(zolva.gen_sylvester(2), [x, z, xz])


def test_sylvester_d4_root_of_unity_keeps_its_residue():
    basis = zolva.gen_sylvester(4)
    assert len(basis) == 15
    z = basis[1]
    assert_same_bits(z[:2, :2], sparse_complex(2, {(0, 0): ONE, (1, 1): (6.123233995736766e-17, 1.0)}))


@pytest.mark.parametrize("d", [2, 3, 4, 5, 7], ids=lambda d: f"d={d}")
def test_sylvester_shape_count_and_dtype(d):
    basis = zolva.gen_sylvester(d)
    assert type(basis) is list
    assert len(basis) == d * d - 1
    for m in basis:
        assert m.dtype == np.complex128
        assert m.shape == (d, d)


@pytest.mark.parametrize("d", [1, 2, 3, 5, 8], ids=lambda d: f"d={d}")
def test_sylvester_one_entry_per_row_and_column_exact_zeros_elsewhere(d):
    for m in zolva.gen_sylvester(d):
        nonzero = m != 0
        assert (nonzero.sum(axis=0) == 1).all()
        assert (nonzero.sum(axis=1) == 1).all()
        zeros = m[~nonzero]
        assert (zeros.real == 0).all() and (zeros.imag == 0).all()


@pytest.mark.parametrize("d", [2, 3, 4, 5, 6], ids=lambda d: f"d={d}")
def test_sylvester_positions_hold_shift_power_times_clock_power(d):
    omega = np.exp(2j * np.pi / d)
    x = np.roll(np.eye(d), 1, axis=0).astype(np.complex128)
    z = np.diag(omega ** np.arange(d))
    basis = zolva.gen_sylvester(d)
    tolerance = 16 * d * EPS
    for m, (a, c) in zip(basis, sylvester_powers(d), strict=True):
        expected = np.linalg.matrix_power(x, a) @ np.linalg.matrix_power(z, c)
        np.testing.assert_allclose(m, expected, rtol=0, atol=tolerance, err_msg=f"X^{a}·Z^{c}")


@pytest.mark.parametrize("d", [2, 3, 6, 9], ids=lambda d: f"d={d}")
def test_sylvester_matrices_are_unitary_and_clock_shift_commute_up_to_omega(d):
    basis = zolva.gen_sylvester(d)
    tolerance = 16 * d * EPS
    for m in basis:
        np.testing.assert_allclose(m @ m.conj().T, np.eye(d), rtol=0, atol=tolerance)
    x, z = basis[0], basis[1]
    omega = z[1, 1]
    np.testing.assert_allclose(z @ x, omega * (x @ z), rtol=0, atol=tolerance)


def test_sylvester_repeated_calls_give_same_bits_in_fresh_arrays():
    first = zolva.gen_sylvester(5)
    second = zolva.gen_sylvester(5)
    assert_same_list_bits(second, [m.copy() for m in first])
    assert_no_shared_memory(first + second)
    first[0][0, 0] = 7.0
    assert second[0][0, 0] == 0


def test_sylvester_d0_is_internal_error():
    assert_internal_error(zolva.gen_sylvester, 0)
    assert len(zolva.gen_sylvester(2)) == 3


@pytest.mark.parametrize("generate", [zolva.gen_sylvester, zolva.gen_gellmann],
                         ids=["sylvester", "gellmann"])
@pytest.mark.parametrize(
    "d",
    [2**33, 2**40, 2**64 - 1],
    ids=["2**33", "2**40", "2**64-1"],
)
def test_size_overflow_is_internal_error(generate, d):
    assert_internal_error(generate, d)
    assert len(generate(2)) == 3


@pytest.mark.parametrize("generate", [zolva.gen_sylvester, zolva.gen_gellmann],
                         ids=["sylvester", "gellmann"])
def test_result_too_big_for_memory_is_refused(generate):
    assert_refused_for_size(generate, 10**4)
    assert len(generate(2)) == 3


# ---------------------------------------------------------------------------------------
# Generalized Gell-Mann basis
# ---------------------------------------------------------------------------------------


def gellmann_matrix_reference(j, k, d):
    m = zero_matrix(d)
    if j > k:
        m[j - 1][k - 1] = ONE
        m[k - 1][j - 1] = ONE
        return m
    if j < k:
        m[j - 1][k - 1] = (-0.0, -1.0)
        m[k - 1][j - 1] = (0.0, 1.0)
        return m
    l = float(j)
    diagonal = [ONE] * j + [(-l, 0.0)] + [ZERO] * (d - j - 1)
    s = math.sqrt(2.0 / ((1.0 + l) * l))
    return scalar_times((s, 0.0), diagonal_matrix(diagonal))


def gellmann_reference(d):
    basis = []
    if d < 2:
        return basis
    for j in range(1, d + 1):
        for k in range(1, d + 1):
            if j == d and k == d:
                continue
            basis.append(scalar_times((0.0, 1.0), gellmann_matrix_reference(j, k, d)))
    return [pairs_to_array(m) for m in basis]


@pytest.mark.parametrize("d", [0, 1], ids=lambda d: f"d={d}")
def test_gellmann_small_d_is_empty_list(d):
    assert zolva.gen_gellmann(d) == []


@pytest.mark.parametrize("d", [2, 3, 4, 5, 6], ids=lambda d: f"d={d}")
def test_gellmann_matches_naive_construction(d):
    assert_same_list_bits(zolva.gen_gellmann(d), gellmann_reference(d))


def test_gellmann_d2_is_i_times_pauli():
    i_sigma_z = sparse_complex(2, {(0, 0): (0.0, 1.0), (1, 1): (-0.0, -1.0)})
    i_sigma_y = sparse_complex(2, {(0, 1): (1.0, -0.0), (1, 0): (-1.0, 0.0)})
    i_sigma_x = sparse_complex(2, {(0, 1): (0.0, 1.0), (1, 0): (0.0, 1.0)})
    assert_same_list_bits(zolva.gen_gellmann(2), [i_sigma_z, i_sigma_y, i_sigma_x])


def test_gellmann_d3_eight_matrices_in_order():
    s2 = 0.5773502691896257
    assert -2.0 * s2 == -1.1547005383792515
    i = (0.0, 1.0)
    plus_one = (1.0, -0.0)
    minus_one = (-1.0, 0.0)
    expected = [
        sparse_complex(3, {(0, 0): i, (1, 1): (-0.0, -1.0)}),
        sparse_complex(3, {(0, 1): plus_one, (1, 0): minus_one}),
        sparse_complex(3, {(0, 2): plus_one, (2, 0): minus_one}),
        sparse_complex(3, {(1, 0): i, (0, 1): i}),
        sparse_complex(3, {(0, 0): (0.0, s2), (1, 1): (0.0, s2), (2, 2): (-0.0, -1.1547005383792515)}),
        sparse_complex(3, {(1, 2): plus_one, (2, 1): minus_one}),
        sparse_complex(3, {(2, 0): i, (0, 2): i}),
        sparse_complex(3, {(2, 1): i, (1, 2): i}),
    ]
    assert_same_list_bits(zolva.gen_gellmann(3), expected)


def test_gellmann_d4_has_fifteen_with_diagonals_at_0_5_10():
    basis = zolva.gen_gellmann(4)
    assert len(basis) == 15
    diagonal_positions = [p for p, m in enumerate(basis) if (m == np.diag(np.diag(m))).all()]
    assert diagonal_positions == [0, 5, 10]


@pytest.mark.parametrize("d", [2, 3, 4, 5], ids=lambda d: f"d={d}")
def test_gellmann_signed_zeros(d):
    basis = zolva.gen_gellmann(d)
    for j in range(1, d + 1):
        for k in range(1, d + 1):
            if (j, k) == (d, d):
                continue
            m = basis[(j - 1) * d + (k - 1)]
            if j < k:
                plus, minus = m[j - 1, k - 1], m[k - 1, j - 1]
                assert plus.real == 1.0 and plus.imag == 0 and np.signbit(plus.imag)
                assert minus.real == -1.0 and minus.imag == 0 and not np.signbit(minus.imag)
            elif j == k:
                low = m[j, j]
                assert low.real == 0 and np.signbit(low.real)
                assert low.imag < 0
                assert not np.signbit(m[0, 0].real)


@pytest.mark.parametrize("d", [2, 3, 4, 6], ids=lambda d: f"d={d}")
def test_gellmann_anti_hermitian_traceless_orthogonal(d):
    basis = zolva.gen_gellmann(d)
    assert len(basis) == d * d - 1
    for m in basis:
        assert m.dtype == np.complex128 and m.shape == (d, d)
        assert np.array_equal(m.conj().T, -m)
        assert abs(np.trace(m)) <= 4 * d * EPS
    stacked = np.stack(basis)
    gram = np.einsum("aij,bji->ab", stacked, stacked)
    np.testing.assert_allclose(gram, -2.0 * np.eye(d * d - 1), rtol=0, atol=16 * d * EPS)


def test_gellmann_repeated_calls_give_same_bits_in_fresh_arrays():
    first = zolva.gen_gellmann(4)
    second = zolva.gen_gellmann(4)
    assert_same_list_bits(second, [m.copy() for m in first])
    assert_no_shared_memory(first + second)


# ---------------------------------------------------------------------------------------
# Spin-j matrices of su(2) and sl(2)
# ---------------------------------------------------------------------------------------


def side_length(j):
    return int((j + j) + 1.0)


def descending(first, limit):
    count = math.ceil((limit - first) / -1.0)
    assert count > -1
    return [first - float(i) for i in range(count)]


def spin_z_reference(j):
    n = side_length(j)
    m = descending(j, -j - 1.0)
    return sparse_real(n, {(i, i): m[i] for i in range(n)})


def spin_raising_reference(j):
    n = side_length(j)
    m = descending(j - 1.0, -j - 1.0)
    entries = {}
    for i in range(n - 1):
        a = j - m[i]
        b = (m[i] + j) + 1.0
        entries[(i, i + 1)] = math.sqrt(a * b)
    return sparse_real(n, entries)


def spin_lowering_reference(j):
    n = side_length(j)
    m = descending(j, -j)
    entries = {}
    for i in range(1, n):
        a = m[i - 1] + j
        b = ((-m[i - 1]) + j) + 1.0
        entries[(i, i - 1)] = math.sqrt(a * b)
    return sparse_real(n, entries)


def real_to_complex(m):
    out = np.zeros(m.shape + (2,), dtype=np.float64)
    out[..., 0] = m
    return out.view(np.complex128)[..., 0]


def sl2_reference(j):
    return [spin_z_reference(j), spin_raising_reference(j), spin_lowering_reference(j)]


def su2_reference(j):
    z, r, l = sl2_reference(j)
    return [real_to_complex(z), real_to_complex((r + l) * 0.5), real_to_complex((r - l) * 0.5)]


SPIN_TABLE = [0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.7, 7.0, 10.25, 0.25, 0.75, 1.3, -0.0,
              49.5, 99.9, 200.0]


@pytest.mark.parametrize("j", SPIN_TABLE, ids=repr)
def test_sl2_matches_naive_formulas(j):
    assert_same_list_bits(zolva.gen_sl2(j), sl2_reference(j))


@pytest.mark.parametrize("j", SPIN_TABLE, ids=repr)
def test_su2_matches_naive_formulas(j):
    assert_same_list_bits(zolva.gen_su2(j), su2_reference(j))


ROOT2 = 1.4142135623730951
HALF_ROOT2 = 0.7071067811865476

SL2_CASES = {
    "j=0": (0.0, 1, [{}, {}, {}]),
    "j=0.5": (0.5, 2, [{(0, 0): 0.5, (1, 1): -0.5}, {(0, 1): 1.0}, {(1, 0): 1.0}]),
    "j=1": (
        1.0,
        3,
        [
            {(0, 0): 1.0, (2, 2): -1.0},
            {(0, 1): ROOT2, (1, 2): ROOT2},
            {(1, 0): ROOT2, (2, 1): ROOT2},
        ],
    ),
    "j=0.25": (0.25, 1, [{(0, 0): 0.25}, {}, {}]),
    "j=1.3": (
        1.3,
        3,
        [
            {(0, 0): 1.3, (1, 1): 0.30000000000000004, (2, 2): -0.7},
            {(0, 1): 1.61245154965971, (1, 2): 1.7888543819998317},
            {(1, 0): 1.61245154965971, (2, 1): 1.7888543819998317},
        ],
    ),
}

SU2_CASES = {
    "j=0": (0.0, 1, [{}, {}, {}]),
    "j=0.5": (
        0.5,
        2,
        [
            {(0, 0): 0.5, (1, 1): -0.5},
            {(0, 1): 0.5, (1, 0): 0.5},
            {(0, 1): 0.5, (1, 0): -0.5},
        ],
    ),
    "j=1": (
        1.0,
        3,
        [
            {(0, 0): 1.0, (2, 2): -1.0},
            {(0, 1): HALF_ROOT2, (1, 0): HALF_ROOT2, (1, 2): HALF_ROOT2, (2, 1): HALF_ROOT2},
            {(0, 1): HALF_ROOT2, (1, 0): -HALF_ROOT2, (1, 2): HALF_ROOT2, (2, 1): -HALF_ROOT2},
        ],
    ),
    "j=0.25": (0.25, 1, [{(0, 0): 0.25}, {}, {}]),
}


@pytest.mark.parametrize("j, n, entries", SL2_CASES.values(), ids=SL2_CASES.keys())
def test_sl2_listed_values(j, n, entries):
    expected = [sparse_real(n, e) for e in entries]
    assert_same_list_bits(zolva.gen_sl2(j), expected)


@pytest.mark.parametrize("j, n, entries", SU2_CASES.values(), ids=SU2_CASES.keys())
def test_su2_listed_values(j, n, entries):
    expected = [sparse_complex(n, {rc: (v, 0.0) for rc, v in e.items()}) for e in entries]
    assert_same_list_bits(zolva.gen_su2(j), expected)


def test_sl2_negative_zero_spin_keeps_negative_zero_in_z():
    z, raising, lowering = zolva.gen_sl2(-0.0)
    assert z.shape == raising.shape == lowering.shape == (1, 1)
    assert z[0, 0] == 0 and np.signbit(z[0, 0])
    assert raising[0, 0] == 0 and not np.signbit(raising[0, 0])
    assert lowering[0, 0] == 0 and not np.signbit(lowering[0, 0])


def test_su2_negative_zero_spin_keeps_negative_zero_in_z():
    z, symmetric, antisymmetric = zolva.gen_su2(-0.0)
    assert z.shape == (1, 1)
    assert z[0, 0] == 0 and np.signbit(z[0, 0].real) and not np.signbit(z[0, 0].imag)
    assert_same_bits(symmetric, sparse_complex(1, {}))
    assert_same_bits(antisymmetric, sparse_complex(1, {}))


@pytest.mark.parametrize("j", [0.0, 0.5, 1.0, 1.3, 2.5, 7.0], ids=repr)
def test_spin_dtypes_shapes_and_positive_zero_imaginary_parts(j):
    n = side_length(j)
    su2 = zolva.gen_su2(j)
    sl2 = zolva.gen_sl2(j)
    assert type(su2) is list and type(sl2) is list
    assert len(su2) == len(sl2) == 3
    for m in su2:
        assert m.dtype == np.complex128 and m.shape == (n, n)
        assert (m.imag == 0).all() and not np.signbit(m.imag).any()
    for m in sl2:
        assert m.dtype == np.float64 and m.shape == (n, n)
    assert_no_shared_memory(su2 + sl2)


def commutator(a, b):
    return a @ b - b @ a


PROPER_SPINS = [0.0, 0.5, 1.0, 1.5, 2.0, 3.5, 7.0, 10.5]


@pytest.mark.parametrize("j", PROPER_SPINS, ids=repr)
def test_sl2_commutation_relations_and_casimir(j):
    z, raising, lowering = zolva.gen_sl2(j)
    n = z.shape[0]
    tolerance = 64 * EPS * (j + 1) ** 2
    np.testing.assert_allclose(commutator(z, raising), raising, rtol=0, atol=tolerance)
    np.testing.assert_allclose(commutator(z, lowering), -lowering, rtol=0, atol=tolerance)
    np.testing.assert_allclose(commutator(raising, lowering), 2 * z, rtol=0, atol=tolerance)
    casimir = z @ z + 0.5 * (raising @ lowering + lowering @ raising)
    np.testing.assert_allclose(casimir, j * (j + 1) * np.eye(n), rtol=0, atol=tolerance)


@pytest.mark.parametrize("j", PROPER_SPINS, ids=repr)
def test_su2_commutation_relations_and_casimir(j):
    # symmetric = Jx and antisymmetric = i·Jy, both real.
    z, symmetric, antisymmetric = zolva.gen_su2(j)
    n = z.shape[0]
    tolerance = 64 * EPS * (j + 1) ** 2
    np.testing.assert_allclose(commutator(z, symmetric), antisymmetric, rtol=0, atol=tolerance)
    np.testing.assert_allclose(commutator(symmetric, antisymmetric), -z, rtol=0, atol=tolerance)
    np.testing.assert_allclose(commutator(antisymmetric, z), -symmetric, rtol=0, atol=tolerance)
    casimir = z @ z + symmetric @ symmetric - antisymmetric @ antisymmetric
    np.testing.assert_allclose(casimir, j * (j + 1) * np.eye(n), rtol=0, atol=tolerance)


SPIN_FUNCTIONS = {"gen_su2": zolva.gen_su2, "gen_sl2": zolva.gen_sl2}


@pytest.fixture(params=SPIN_FUNCTIONS.values(), ids=SPIN_FUNCTIONS.keys())
def spin_function(request):
    return request.param


REJECTED_SPINS = {
    "-0.001": -0.001,
    "-1e-300 (2j + 1 rounds to 1)": -1e-300,
    "-0.25": -0.25,
    "-0.5": -0.5,
    "-1": -1.0,
    "-2.5": -2.5,
    "-inf": -math.inf,
    "nan": math.nan,
    "inf": math.inf,
    "1e12": 1e12,
    "1e300": 1e300,
}


@pytest.mark.parametrize("j", REJECTED_SPINS.values(), ids=REJECTED_SPINS.keys())
def test_spin_rejected_values_are_internal_error(spin_function, j):
    assert_internal_error(spin_function, j)
    assert len(spin_function(0.5)) == 3


def test_spin_too_big_for_memory_is_refused(spin_function):
    assert_refused_for_size(spin_function, 1e5)
    assert len(spin_function(0.5)) == 3
