"""NumPy baselines for the benchmark: what a user would write without zolva.

Two styles for each operation:

- plain: written straight from the function descriptions. One minimum-norm least-squares
  solve (numpy.linalg.lstsq, which calls LAPACK zgelsd) per ordered pair for the tables;
  Python loops over the coefficient pairs for cross, dot and su_commutator; matrix
  products and loops for the generators.
- vectorized: the pseudo-inverse of the expansion matrix once, all pair products by
  matrix multiplication in row blocks, the tables filled from the coefficient arrays;
  cross and dot by einsum over a dense coefficient tensor built from the table once.

The algebra operations here take coefficient columns of shape (N, 1) only, the shape the
benchmark uses.
"""

import numpy as np

NEGLIGIBLE = 1e-8

# The orderings of (i, j, k) searched by dot, first present wins.
ORDERINGS = ((0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0))


def _not_negligible(x):
    """True where |re| or |im| exceeds 1e-8, or a part is NaN."""
    return ~((np.abs(x.real) <= NEGLIGIBLE) & (np.abs(x.imag) <= NEGLIGIBLE))


def expansion_matrix(basis):
    """Column k is basis[k] flattened row by row."""
    return np.stack([np.asarray(b).ravel() for b in basis], axis=1)


# ---------------------------------------------------------------------------------------
# Plain: one least-squares solve per ordered pair
# ---------------------------------------------------------------------------------------


def plain_structure_constants(basis):
    """(i, j) -> (k, c): the first non-negligible coefficient of [B_i, B_j]."""
    m = expansion_matrix(basis)
    n = len(basis)
    table = {}
    for i in range(n):
        for j in range(n):
            if i == j:
                continue
            commutator = basis[i] @ basis[j] - basis[j] @ basis[i]
            x = np.linalg.lstsq(m, commutator.ravel(), rcond=-1)[0]
            for k in range(n):
                if _not_negligible(x[k]):
                    table[(i, j)] = (k, complex(x[k]))
                    break
    return table


def plain_d_coefficients(basis):
    """(i, j, k) -> x_k / 2 for every non-negligible coefficient of {B_i, B_j} (- I/d)."""
    m = expansion_matrix(basis)
    n = len(basis)
    d = basis[0].shape[0]
    identity_part = np.eye(d, dtype=complex) / d
    table = {}
    for i in range(n):
        for j in range(n):
            anticommutator = basis[i] @ basis[j] + basis[j] @ basis[i]
            if i == j:
                anticommutator = anticommutator - identity_part
            x = np.linalg.lstsq(m, anticommutator.ravel(), rcond=-1)[0]
            for k in range(n):
                if _not_negligible(x[k]):
                    table[(i, j, k)] = complex(x[k] / 2)
    return table


# ---------------------------------------------------------------------------------------
# Vectorized: pseudo-inverse once, pair products in blocks
# ---------------------------------------------------------------------------------------


def _block_rows(n, d, budget_bytes=64 << 20):
    """How many values of i per block so that one block of products fits the budget."""
    per_row = n * d * d * 16
    return max(1, min(n, budget_bytes // per_row))


def _pair_coefficients(basis, sign):
    """Yields (i0, x) per block: x[i - i0, j] holds the coefficients of B_i·B_j ± B_j·B_i.

    The identity part I/d is removed from the anticommutators of the diagonal pairs.
    """
    stack = np.ascontiguousarray(np.stack(basis))
    n, d, _ = stack.shape
    pseudo_inverse_t = np.linalg.pinv(expansion_matrix(basis), rtol=np.finfo(float).eps).T
    rows = stack.reshape(n * d, d)                       # [(j, a), b] = B_j[a, b]
    cols = stack.transpose(1, 0, 2).reshape(d, n * d)    # [b, (j, c)] = B_j[b, c]
    block = _block_rows(n, d)
    for i0 in range(0, n, block):
        i1 = min(n, i0 + block)
        bi = i1 - i0
        # B_i·B_j for every j: one product [(i, a), b] @ [b, (j, c)].
        left = stack[i0:i1].reshape(bi * d, d) @ cols
        left = left.reshape(bi, d, n, d).transpose(0, 2, 1, 3)
        # B_j·B_i for every j: one product [(j, a), b] @ [b, (i, c)].
        right = rows @ stack[i0:i1].transpose(1, 0, 2).reshape(d, bi * d)
        right = right.reshape(n, d, bi, d).transpose(2, 0, 1, 3)
        products = left + right if sign > 0 else left - right
        if sign > 0:
            diagonal = np.arange(bi)
            products[diagonal, diagonal + i0] -= np.eye(d) / d
        x = products.reshape(bi * n, d * d) @ pseudo_inverse_t
        yield i0, x.reshape(bi, n, n)


def vectorized_structure_constants(basis):
    """(i, j) -> (k, c), the first non-negligible coefficient, from the coefficient blocks."""
    keys_i, keys_j, values_k, values_c = [], [], [], []
    for i0, x in _pair_coefficients(basis, -1):
        bi = x.shape[0]
        present = _not_negligible(x)
        present[np.arange(bi), np.arange(bi) + i0, :] = False
        first = present.argmax(axis=2)
        li, j = np.nonzero(present.any(axis=2))
        k = first[li, j]
        keys_i.append(li + i0)
        keys_j.append(j)
        values_k.append(k)
        values_c.append(x[li, j, k])
    i = np.concatenate(keys_i).tolist()
    j = np.concatenate(keys_j).tolist()
    k = np.concatenate(values_k).tolist()
    c = np.concatenate(values_c).tolist()
    return dict(zip(zip(i, j), zip(k, c)))


def vectorized_d_coefficients(basis):
    """(i, j, k) -> x_k / 2 for every non-negligible coefficient, from the coefficient blocks."""
    keys_i, keys_j, keys_k, values = [], [], [], []
    for i0, x in _pair_coefficients(basis, +1):
        li, j, k = np.nonzero(_not_negligible(x))
        keys_i.append(li + i0)
        keys_j.append(j)
        keys_k.append(k)
        values.append(x[li, j, k] / 2)
    i = np.concatenate(keys_i).tolist()
    j = np.concatenate(keys_j).tolist()
    k = np.concatenate(keys_k).tolist()
    return dict(zip(zip(i, j, k), np.concatenate(values).tolist()))


def vectorized_structure_tensor(basis):
    """zolva.tensors.structure_constants as a dense (n, n, n) array: the coefficient
    blocks put together (no cut-off: what zolva sets to 0 is rounding here)."""
    return np.concatenate([x for _, x in _pair_coefficients(list(basis), -1)])


def vectorized_anticommutator_tensors(basis):
    """zolva.tensors.anticommutator_constants (A, t), dense, of a traceless basis: I is
    orthogonal to its span, so A is the expansion in the basis alone (the I/d that
    _pair_coefficients takes off changes nothing) and t = tr({B_i, B_j}) / d."""
    stack = np.asarray(basis)
    d = stack.shape[1]
    a = np.concatenate([x for _, x in _pair_coefficients(list(stack), +1)])
    t = 2 * np.einsum("iab,jba->ij", stack, stack) / d
    return a, t


# ---------------------------------------------------------------------------------------
# Algebra operations
# ---------------------------------------------------------------------------------------


def plain_su_commutator(l_a, l_b, f_ijk, basis):
    """Sum of (a_i·b_j)·c·basis[k] over the table, terms of modulus <= 1e-8 dropped."""
    a = l_a.ravel().tolist()
    b = l_b.ravel().tolist()
    n = basis[0].shape[0]
    result = np.zeros((n, n), dtype=complex)
    for i, ai in enumerate(a):
        for j, bj in enumerate(b):
            entry = f_ijk.get((i, j))
            if entry is None:
                continue
            k, c = entry
            term = (ai * bj) * c
            if abs(term) > NEGLIGIBLE:
                result += term * basis[k]
    return result


def plain_cross(l_a, l_b, f_ijk):
    """Column of (c·a_i)·b_j summed into row k, for each entry (i, j) -> (k, c)."""
    a = l_a.ravel().tolist()
    b = l_b.ravel().tolist()
    rows = l_a.shape[0]
    column = [0j] * rows
    for i, ai in enumerate(a):
        for j, bj in enumerate(b):
            entry = f_ijk.get((i, j))
            if entry is not None and entry[0] < rows:
                column[entry[0]] += (entry[1] * ai) * bj
    result = np.zeros(l_a.shape, dtype=complex)
    result[:, 0] = column
    return result


def plain_dot(l_a, l_b, f_ijk):
    """Column of (d·a_i)·b_j summed into row k, d under the first present ordering."""
    a = l_a.ravel().tolist()
    b = l_b.ravel().tolist()
    rows = l_a.shape[0]
    column = [0j] * rows
    for i, ai in enumerate(a):
        for j, bj in enumerate(b):
            for k in range(rows):
                for key in ((i, j, k), (i, k, j), (j, i, k), (j, k, i), (k, i, j), (k, j, i)):
                    value = f_ijk.get(key)
                    if value is not None:
                        column[k] += (value * ai) * bj
                        break
    result = np.zeros(l_a.shape, dtype=complex)
    result[:, 0] = column
    return result


def _pair_entries(f_ijk, n):
    """A structure-constant table as arrays i, j, k, c, the entries with every index < n."""
    keys = np.array(list(f_ijk.keys()), dtype=np.int64).reshape(-1, 2)
    targets = np.array([v[0] for v in f_ijk.values()], dtype=np.int64)
    values = np.array([v[1] for v in f_ijk.values()], dtype=complex)
    inside = (keys < n).all(axis=1) & (targets < n)
    return keys[inside, 0], keys[inside, 1], targets[inside], values[inside]


def pair_tensor(f_ijk, n):
    """Dense tensor C[i, j, k]: c for each entry (i, j) -> (k, c), zero elsewhere."""
    i, j, k, c = _pair_entries(f_ijk, n)
    tensor = np.zeros((n, n, n), dtype=complex)
    tensor[i, j, k] = c
    return tensor


def pair_arrays(f_ijk, n):
    """Dense (i, j) arrays of a structure-constant table: present, target k, coefficient c."""
    i, j, k, c = _pair_entries(f_ijk, n)
    present = np.zeros((n, n), dtype=bool)
    target = np.zeros((n, n), dtype=np.int64)
    coefficient = np.zeros((n, n), dtype=complex)
    present[i, j] = True
    target[i, j] = k
    coefficient[i, j] = c
    return present, target, coefficient


def triple_tensor(f_ijk, n):
    """Dense tensor D[i, j, k]: the value of the first ordering of (i, j, k) in the table.

    A key K equals ordering p of (i, j, k) exactly when (i, j, k) is K permuted back, so
    scattering the values once per ordering, the last ordering first, leaves the first
    present ordering's value in every slot.
    """
    keys = np.array(list(f_ijk.keys()), dtype=np.int64).reshape(-1, 3)
    values = np.array(list(f_ijk.values()), dtype=complex)
    inside = (keys < n).all(axis=1)
    keys, values = keys[inside], values[inside]
    tensor = np.zeros((n, n, n), dtype=complex)
    for ordering in reversed(ORDERINGS):
        # key[q] = x[ordering[q]], so x[ordering[q]] = key[q].
        x = np.empty_like(keys)
        x[:, list(ordering)] = keys
        tensor[x[:, 0], x[:, 1], x[:, 2]] = values
    return tensor


def vectorized_cross(l_a, l_b, tensor):
    """Row k of the result: the sum over i, j of tensor[i, j, k]·a_i·b_j."""
    result = np.zeros(l_a.shape, dtype=complex)
    result[:, 0] = np.einsum("ijk,i,j->k", tensor, l_a.ravel(), l_b.ravel(), optimize=True)
    return result


vectorized_dot = vectorized_cross


def vectorized_su_commutator(l_a, l_b, arrays, basis_stack):
    """Terms (a_i·b_j)·c above 1e-8 summed per target k, then one contraction with the basis."""
    present, target, coefficient = arrays
    terms = np.outer(l_a.ravel(), l_b.ravel()) * coefficient
    keep = present & (np.abs(terms) > NEGLIGIBLE)
    n = basis_stack.shape[0]
    weights = terms[keep]
    k = target[keep]
    coefficients = np.bincount(k, weights.real, n) + 1j * np.bincount(k, weights.imag, n)
    return np.tensordot(coefficients, basis_stack, axes=1)


# ---------------------------------------------------------------------------------------
# Generators
# ---------------------------------------------------------------------------------------


def numpy_gen_sylvester(d):
    """X, Z, then X^a·Z^c for a, c = 1..d without (1, d), (d, 1), (d, d)."""
    shift = np.roll(np.eye(d, dtype=complex), 1, axis=0)
    clock = np.diag(np.exp(2j * np.pi * np.arange(d) / d))
    out = [shift.copy(), clock.copy()]
    power_x = shift.copy()
    for a in range(1, d + 1):
        power_z = clock.copy()
        for c in range(1, d + 1):
            if not ((a == 1 and c == d) or (a == d and c == 1) or (a == d and c == d)):
                out.append(power_x @ power_z)
            power_z = power_z @ clock
        power_x = power_x @ shift
    return out


def numpy_gen_gellmann(d):
    """i times the generalized Gell-Mann matrix of (j, k), j and k = 1..d, without (d, d)."""
    out = []
    for j in range(1, d + 1):
        for k in range(1, d + 1):
            if j == k == d:
                continue
            m = np.zeros((d, d), dtype=complex)
            if j > k:
                m[j - 1, k - 1] = m[k - 1, j - 1] = 1
            elif j < k:
                m[j - 1, k - 1] = -1j
                m[k - 1, j - 1] = 1j
            else:
                m[np.arange(j), np.arange(j)] = 1
                m[j, j] = -j
                m *= np.sqrt(2 / (j * (j + 1)))
            out.append(1j * m)
    return out


def allocate_and_fill(d):
    """The floor for building any generator list: d^2 - 1 new d x d arrays, filled."""
    return [np.full((d, d), 1 + 1j) for _ in range(d * d - 1)]
