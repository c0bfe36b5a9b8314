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


def closure_by_masks(labels):
    """The plain breadth-first closure over (x, z) integer masks: a word joins when it is
    the product of a word found and a generator it anticommutes with."""
    n = len(labels[0])

    def mask(label):
        return (sum(1 << q for q, c in enumerate(label) if c in "XY"),
                sum(1 << q for q, c in enumerate(label) if c in "YZ"))

    generators = list(dict.fromkeys(m for m in map(mask, labels) if m != (0, 0)))
    found, seen = list(generators), set(generators)
    for x, z in found:
        for gx, gz in generators:
            if bin(x & gz ^ z & gx).count("1") % 2 and (x ^ gx, z ^ gz) not in seen:
                seen.add((x ^ gx, z ^ gz))
                found.append((x ^ gx, z ^ gz))
    labels = ["".join("IXZY"[(x >> q & 1) | (z >> q & 1) << 1] for q in range(n))
              for x, z in found]
    return sorted(labels, key=order_key)


def random_words(m, n):
    """m random words on many qubits: products of them span at most 2^m words."""
    return pauli.labels(RNG.integers(0, 4, (m, n)))


def many_generators(n, support):
    """520 words of Z factors on the qubits of `support`, and an X and a Y on two of them:
    more generators than fit the sets each word found keeps, so each word is tested
    against them one by one."""
    rng = np.random.default_rng(n)
    words = []
    for v in rng.choice(np.arange(1, 2 ** len(support)), 520, replace=False):
        words.append(["Z" if v >> k & 1 else "I" for k in range(len(support))])
    words += [["X"] + ["I"] * (len(support) - 1), ["I"] * 6 + ["Y"] + ["I"] * (len(support) - 7)]
    labels = []
    for word in words:
        label = ["I"] * n
        for q, c in zip(support, word):
            label[q] = c
        labels.append("".join(label))
    return labels


@pytest.mark.parametrize("generators", [
    pytest.param(lambda: tfim(31), id="tfim-31"),
    pytest.param(lambda: tfim(32), id="tfim-32"),
    pytest.param(lambda: tfim(33), id="tfim-33"),
    pytest.param(lambda: tfim(40), id="tfim-40"),
    pytest.param(lambda: xxz_words(7), id="xxz-7"),
    pytest.param(lambda: random_words(8, 20), id="random-8-on-20"),
    pytest.param(lambda: random_words(8, 45), id="random-8-on-45"),
    pytest.param(lambda: random_words(8, 100), id="random-8-on-100"),
    pytest.param(lambda: many_generators(10, range(10)), id="many-on-10"),
    pytest.param(lambda: many_generators(14, (0, 2, 3, 5, 7, 8, 9, 11, 12, 13)), id="many-on-14"),
    pytest.param(lambda: many_generators(70, (0, 1, 31, 32, 33, 40, 63, 64, 65, 69)),
                 id="many-on-70"),
])
def test_closure_equals_the_closure_over_masks(generators):
    words = generators()
    assert pauli.labels(pauli.lie_closure(words)) == closure_by_masks(words)


@pytest.mark.parametrize("n", [6, 9])
def test_closures_dense_and_sparse_in_turn_leave_no_bits_set(n):
    # Words seen are kept as bits on the thread: a closure that fills them densely is read
    # from them in order, clearing them on the way, a sparse one is sorted and cleared word
    # by word. Either way the next closure on as many qubits must find every word again.
    dense = xxz_words(n)
    sparse = tfim(n) if n > 6 else ["X" + "I" * (n - 1), "Z" + "I" * (n - 1)]
    first = [pauli.lie_closure(dense), pauli.lie_closure(sparse)]
    for _ in range(2):
        np.testing.assert_array_equal(pauli.lie_closure(dense), first[0])
        np.testing.assert_array_equal(pauli.lie_closure(sparse), first[1])
