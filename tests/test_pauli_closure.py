"""zolva.pauli.lie_closure: the dimensions of known algebras, closedness, idempotence,
the order of tensors.pauli_words, and a closure found from the matrices as the oracle."""

import numpy as np
import pytest

from zolva import pauli
from pauli_oracle import all_labels, closure_by_matrices, random_labels, tfim, xxz_words

RNG = np.random.default_rng(7)


@pytest.mark.parametrize("n", range(2, 51))
def test_ising_chain_gives_n_times_2n_minus_1(n):
    assert len(pauli.lie_closure(tfim(n))) == n * (2 * n - 1)


@pytest.mark.parametrize("n", range(3, 9))
def test_xxz_words_give_their_dimension(n):
    want = 4 ** (n - 1) - (4 if n % 2 == 0 else 1)
    assert len(pauli.lie_closure(xxz_words(n))) == want


def order_key(labels):
    return ["IXYZ".index(c) for c in labels]


@pytest.mark.parametrize("n", [3, 6, 70])
def test_closure_is_closed_ordered_and_idempotent(n):
    closure = pauli.lie_closure(tfim(n))
    labels = pauli.labels(closure)
    assert labels == sorted(labels, key=order_key)
    assert len(set(labels)) == len(labels)
    # Every commutator lands in the set: the check of structure_constants.
    pauli.structure_constants(closure)
    assert np.array_equal(pauli.lie_closure(closure), closure)
    assert closure.dtype == np.uint8 and closure.shape == (len(labels), n)


@pytest.mark.parametrize("n, m", [(1, 1), (2, 2), (2, 3), (3, 3), (3, 5), (4, 3), (4, 6)])
def test_random_generators_match_the_closure_of_their_matrices(n, m):
    for _ in range(3):
        words = random_labels(RNG, m, n)
        assert pauli.labels(pauli.lie_closure(words)) == closure_by_matrices(words)


def test_repeats_and_the_identity_are_ignored():
    assert pauli.labels(pauli.lie_closure(["II", "XI", "ZZ", "XI", "II"])) == ["XI", "YZ", "ZZ"]
    assert pauli.lie_closure("III").shape == (0, 3)
    assert pauli.labels(pauli.lie_closure("ZZ")) == ["ZZ"]
    assert pauli.labels(pauli.lie_closure(["ZZ", "XX"])) == ["XX", "ZZ"]  # they commute


def test_all_words_are_su_2_to_the_n():
    assert pauli.labels(pauli.lie_closure(["XI", "ZI", "IX", "IZ", "XX"])) == all_labels(2)


@pytest.mark.parametrize("n", [64, 65, 129])
def test_closure_past_one_machine_word(n):
    # The chain's ends lie in different machine words.
    closure = pauli.labels(pauli.lie_closure(tfim(n)))
    assert len(closure) == n * (2 * n - 1)
    assert "Y" + "X" * (n - 2) + "Z" in closure


def test_max_dim_allows_exactly_the_dimension():
    assert len(pauli.lie_closure(tfim(5), max_dim=45)) == 45
    with pytest.raises(ValueError, match="max_dim = 44"):
        pauli.lie_closure(tfim(5), max_dim=44)
    assert len(pauli.lie_closure("III", max_dim=0)) == 0


def test_a_closure_stopped_by_max_dim_leaves_nothing_for_the_next_one():
    # Words seen are kept as bits between calls on a thread; a stopped closure must not
    # leave any set, or the next closure on as many qubits would skip those words. Ten
    # qubits: a million bits, so that a bit left set shares its machine word with none of
    # the words found.
    words = tfim(10)
    full = pauli.lie_closure(words)
    for most in (25, 60, 120):
        with pytest.raises(ValueError, match="max_dim"):
            pauli.lie_closure(words, max_dim=most)
        np.testing.assert_array_equal(pauli.lie_closure(words), full)
