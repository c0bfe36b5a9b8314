"""zolva.pauli's structure and anticommutator constants against zolva.tensors on the
matrices of the same words: the same index arrays, values bit for bit where tensors'
are exact (even numbers of qubits), the same closure rules and row blocks."""

import numpy as np
import pytest

from zolva import pauli, tensors
from pauli_oracle import all_labels, random_labels, tfim

RNG = np.random.default_rng(2024)


def closed_sets():
    """(id, words, closed under commutators, closed under anticommutators) for n <= 5: all
    words, Lie closures, random sets with and without the identity."""
    cases = [(f"all-{n}", all_labels(n), True, False) for n in (1, 2, 3)]
    cases += [(f"all-with-identity-{n}", all_labels(n, identity=True), True, True)
              for n in (1, 2)]
    cases += [("tfim-4", pauli.labels(pauli.lie_closure(tfim(4))), True, False),
              ("tfim-5", pauli.labels(pauli.lie_closure(tfim(5))), True, False),
              ("closure-4", pauli.labels(pauli.lie_closure(["XXII", "IYYI", "IIZX", "ZIIY"])),
               True, False)]
    cases += [(f"random-{n}-{m}", random_labels(RNG, m, n), False, False)
              for n, m in [(1, 2), (2, 6), (3, 12), (4, 20), (5, 30)]]
    cases += [("random-with-identity-4", ["IIII"] + random_labels(RNG, 15, 4), False, False)]
    return cases


CASES = closed_sets()
IDS = [c[0] for c in CASES]


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


def compare_sparse(got, want, n_qubits):
    index, value = got
    want_index, want_value = want
    assert index.dtype == np.int64 and value.dtype == np.complex128
    assert np.array_equal(index, want_index)
    if n_qubits % 2 == 0:
        assert same_bits(value, want_value)
    else:
        np.testing.assert_allclose(value, want_value, rtol=1e-15, atol=0)


def compare_dense(got, want, n_qubits):
    assert got.shape == want.shape and got.dtype == np.complex128
    if n_qubits % 2 == 0:
        assert same_bits(got, want)
    else:
        np.testing.assert_allclose(got, want, rtol=1e-15, atol=0)
        assert np.array_equal(got == 0, want == 0)


@pytest.mark.parametrize("name, words, lie_closed, jordan_closed", CASES, ids=IDS)
def test_structure_constants_equal_tensors(name, words, lie_closed, jordan_closed):
    n = len(words[0])
    basis = pauli.matrices(words)
    check = lie_closed
    got = pauli.structure_constants(words, check_closure=check)
    want = tensors.structure_constants(basis, sparse=True, check_closure=check)
    compare_sparse(got, want, n)
    assert set(np.abs(got[1]).tolist()) <= {2.0}
    compare_dense(pauli.structure_constants(words, sparse=False, check_closure=check),
                  tensors.structure_constants(basis, check_closure=check), n)


@pytest.mark.parametrize("name, words, lie_closed, jordan_closed", CASES, ids=IDS)
def test_anticommutator_constants_equal_tensors(name, words, lie_closed, jordan_closed):
    n = len(words[0])
    basis = pauli.matrices(words)
    check = jordan_closed
    (a, t) = pauli.anticommutator_constants(words, check_closure=check)
    (want_a, want_t) = tensors.anticommutator_constants(basis, sparse=True, check_closure=check)
    compare_sparse(a, want_a, n)
    compare_sparse(t, want_t, n)
    dense_a, dense_t = pauli.anticommutator_constants(words, sparse=False, check_closure=check)
    want_dense_a, want_dense_t = tensors.anticommutator_constants(basis, check_closure=check)
    compare_dense(dense_a, want_dense_a, n)
    compare_dense(dense_t, want_dense_t, n)


def test_identity_word_moves_t_into_a():
    words = ["II", "XZ", "YY", "ZX"]
    (a_index, a_value), (t_index, t_value) = pauli.anticommutator_constants(words)
    assert t_index.shape == (0, 2) and t_value.shape == (0,)
    diagonal = {(i, j): k for (i, j, k) in a_index.tolist() if i == j}
    assert diagonal == {(0, 0): 0, (1, 1): 0, (2, 2): 0, (3, 3): 0}
    index, value = pauli.structure_constants(words)
    assert index.shape == (0, 3) and value.shape == (0,)


@pytest.mark.parametrize("function", [pauli.structure_constants, pauli.anticommutator_constants])
@pytest.mark.parametrize("sparse", [True, False])
@pytest.mark.parametrize("cuts", [(0, 1, 7, 15), (0, 15), (0, 0, 4, 4, 15), (3, 3)])
def test_row_blocks_put_together_equal_the_whole_call(function, sparse, cuts):
    words = all_labels(2)
    whole = function(words, sparse=sparse)
    blocks = [function(words, sparse=sparse, rows=(a, b)) for a, b in zip(cuts, cuts[1:])]
    if cuts == (3, 3):
        part = blocks[0]
        if function is pauli.structure_constants:
            assert (part[0].shape if sparse else part.shape) == ((0, 3) if sparse else (0, 15, 15))
        return

    def joined(parts):
        if sparse:
            return (np.concatenate([p[0] for p in parts]), np.concatenate([p[1] for p in parts]))
        return np.concatenate(parts)

    if function is pauli.structure_constants:
        pairs = [(whole, joined(blocks))]
    else:
        pairs = [(whole[0], joined([b[0] for b in blocks])), (whole[1], joined([b[1] for b in blocks]))]
    for one, other in pairs:
        if sparse:
            assert same_bits(one[0], other[0]) and same_bits(one[1], other[1])
        else:
            assert same_bits(one, other)


def test_rows_accept_ranges_and_slices_with_global_indices():
    words = all_labels(2)
    index, _ = pauli.structure_constants(words, rows=range(4, 6))
    assert set(index[:, 0].tolist()) == {4, 5}
    assert np.array_equal(index, pauli.structure_constants(words, rows=slice(4, 6))[0])


def test_check_closure_false_leaves_the_component_out():
    words = ["XI", "ZI", "IX"]  # [XI, ZI] = -2i YI, outside
    index, value = pauli.structure_constants(words, check_closure=False)
    assert index.shape == (0, 3)
    (a, _), (t_index, _) = pauli.anticommutator_constants(["XI", "IX"], check_closure=False)
    assert a.shape == (0, 3) and t_index.tolist() == [[0, 0], [1, 1]]


@pytest.mark.parametrize("n, generators", [(130, 6), (12, None)], ids=["130-qubits", "276-words"])
def test_every_anticommuting_pair_has_its_product(n, generators):
    # Past one machine word per mask, and enough rows to be spread over threads; the
    # oracle is the commutation matrix and multiply.
    words = pauli.lie_closure(tfim(n)[:3] + tfim(n)[n - 1:n + 2] if generators else tfim(n))
    m = len(words)
    index, value = pauli.structure_constants(words)
    i, j = np.nonzero(~pauli.commutes(words))
    assert np.array_equal(index[:, :2], np.stack([i, j], axis=1))
    phase, products = pauli.multiply(words[i], words[j])
    assert np.array_equal(products, words[index[:, 2]])
    assert np.array_equal(value, 2 * phase)
    assert generators or m == 276
