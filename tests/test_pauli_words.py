"""zolva.pauli's words in and out (labels, codes, their rules and errors), their matrices,
products and commutation, with Kronecker products as the oracle."""

import subprocess
import sys

import numpy as np
import pytest

from zolva import pauli, tensors
from pauli_oracle import all_labels, matrix, random_labels

RNG = np.random.default_rng(24)


@pytest.mark.parametrize("statement", [
    "import zolva.pauli as pauli", "from zolva import pauli",
    "import zolva.pauli; pauli = zolva.pauli",
])
def test_each_import_form_gives_the_submodule(statement):
    script = (f"import sys\n{statement}\nimport zolva\n"
              "print(pauli is zolva.pauli is sys.modules['zolva.pauli'])\n"
              "print(pauli.labels([[1, 2]]) == ['XY'])\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          check=True)
    assert done.stdout.split() == ["True", "True"]


@pytest.mark.parametrize("words, labels", [
    ("XYZI", ["XYZI"]),
    (["XY", "ZI", "II"], ["XY", "ZI", "II"]),
    (("Z",), ["Z"]),
    ([[1, 2], [3, 0]], ["XY", "ZI"]),
    (np.array([0, 1, 2, 3], dtype=np.uint8), ["IXYZ"]),
    (np.array([[3, 3]], dtype=np.int16), ["ZZ"]),
    (np.array(["XX", "YY"]), ["XX", "YY"]),
    (np.array("XZ"), ["XZ"]),
    (np.zeros((0, 3), dtype=int), []),
], ids=["str", "list", "tuple", "nested-list", "uint8", "int16", "str-array",
        "str-0d", "empty-codes"])
def test_words_in_every_form(words, labels):
    assert pauli.labels(words) == labels
    codes = pauli.codes(words)
    assert codes.dtype == np.uint8
    assert codes.shape == (len(labels), len(labels[0]) if labels else 3)
    assert pauli.labels(codes) == labels


@pytest.mark.parametrize("n", [1, 63, 64, 65, 130, 10_000])
def test_labels_and_codes_round_trip_on_any_number_of_qubits(n):
    codes = RNG.integers(0, 4, size=(3, n))
    labels = pauli.labels(codes)
    assert [len(w) for w in labels] == [n] * 3
    assert labels[0] == "".join("IXYZ"[c] for c in codes[0])
    assert np.array_equal(pauli.codes(labels), codes)


BAD_WORDS = [
    (["XY", "XYZ"], ValueError, r"^words\[1\] has 3 qubits; words\[0\] has 2$"),
    (["XY", "XQ"], ValueError, r"^words\[1\] has 'Q' at qubit 1; expected one of 'IXYZ'$"),
    ("XyZ", ValueError, r"^words has 'y' at qubit 1; expected one of 'IXYZ'$"),
    ("", ValueError, r"^words is empty; a word has at least one qubit$"),
    ([""], ValueError, r"^words\[0\] is empty"),
    (["XY", 3], ValueError, r"^words\[1\] is a 'int', not a str like words\[0\]$"),
    ([], ValueError, r"^words must hold at least one word$"),
    ([[0, 1], [2, 4]], ValueError,
     r"^words\[1\] has code 4 at qubit 1; expected 0, 1, 2 or 3 \(I, X, Y, Z\)$"),
    ([0, -1], ValueError, r"^words has code -1 at qubit 1; expected 0, 1, 2 or 3"),
    (np.array([[2**63]], dtype=np.uint64), ValueError, r"^words\[0\] has code 9223372036854775808 "),
    (np.zeros((2, 2, 2), dtype=int), ValueError,
     r"^words must have shape \(n,\) or \(m, n\); got \(2, 2, 2\)$"),
    (5, ValueError, r"^words must have shape \(n,\) or \(m, n\); got \(\)$"),
    (np.zeros((2, 0), dtype=int), ValueError, r"^words must have at least one qubit; got shape \(2, 0\)$"),
    ([[0, 1], [2]], ValueError, None),  # NumPy's own error for a ragged list
    (np.array([["X"]]), ValueError, r"^words of str must have shape \(\) or \(m,\); got \(1, 1\)$"),
    ([0.0, 1.0], TypeError, r"^words must be a str, a sequence of str or integer codes; got an array of float64$"),
    (None, TypeError, r"^words must be a str, a sequence of str or integer codes; got an array of object$"),
]


@pytest.mark.parametrize("words, error, message", BAD_WORDS,
                         ids=[f"{i}-{e.__name__}" for i, (_, e, _) in enumerate(BAD_WORDS)])
@pytest.mark.parametrize("function", [pauli.labels, pauli.codes, pauli.matrices,
                                      pauli.lie_closure, pauli.structure_constants],
                         ids=lambda f: f.__name__)
def test_bad_words_name_the_argument_and_the_word(function, words, error, message):
    with pytest.raises(error, match=message):
        function(words)


@pytest.mark.parametrize("call, error, message", [
    (lambda: pauli.multiply("XY", "XYZ"), ValueError,
     r"^a and b must have one number of qubits; got 2 and 3$"),
    (lambda: pauli.multiply(["X", "Y"], ["X", "Y", "Z"]), ValueError,
     r"^a and b must hold one number of words, or one of them a single word; got 2 and 3$"),
    (lambda: pauli.commutes("XQ", "XX"), ValueError, r"^a has 'Q' at qubit 1"),
    (lambda: pauli.commutes("XX", ["XX", "Q"]), ValueError, r"^b\[1\] has 1 qubits"),
    (lambda: pauli.multiply("X"), TypeError, None),
    (lambda: pauli.structure_constants("X", True), TypeError, None),
    (lambda: pauli.structure_constants(["X", "Y", "X"]), ValueError,
     r"^words must be distinct; words\[2\] repeats words\[0\]$"),
    (lambda: pauli.anticommutator_constants([[1], [2], [2]]), ValueError,
     r"^words must be distinct; words\[2\] repeats words\[1\]$"),
    (lambda: pauli.structure_constants(["X", "Y"]), ValueError,
     r"^the commutator of words \(0, 1\) is a multiple of a word outside the set \(Z\); "
     r"pass check_closure=False to leave that component out$"),
    (lambda: pauli.anticommutator_constants(["XI", "IX"]), ValueError,
     r"^the anticommutator of words \(0, 1\) is a multiple of a word outside the set \(XX\); "
     r"pass check_closure=False"),
    (lambda: pauli.structure_constants(["X", "Y", "Z"], rows=(2, 4)), ValueError,
     r"^rows must satisfy 0 <= start <= stop <= n = 3"),
    (lambda: pauli.structure_constants(["X"], sparse=1), TypeError, r"^sparse must be True or False"),
    (lambda: pauli.anticommutator_constants(["X"], check_closure=None), TypeError,
     r"^check_closure must be True or False"),
    (lambda: pauli.lie_closure(["XI", "ZZ"], max_dim=2), ValueError,
     r"^the closure holds more than max_dim = 2 words$"),
    (lambda: pauli.lie_closure(["XI", "ZZ", "YZ"], max_dim=2), ValueError,
     r"^the closure holds more than max_dim = 2 words$"),
    (lambda: pauli.lie_closure("X", max_dim=-1), ValueError, r"^max_dim must be at least 0"),
    (lambda: pauli.lie_closure("X", max_dim=1.5), TypeError, r"^max_dim must be an integer"),
    (lambda: pauli.expand(np.eye(3)), ValueError,
     r"^matrices must have shape \(\.\.\., 2\*\*n, 2\*\*n\), a square side that is a power of 2; "
     r"got \(3, 3\)$"),
    (lambda: pauli.expand(np.ones((2, 4))), ValueError, r"got \(2, 4\)$"),
    (lambda: pauli.expand([1, 2]), ValueError, r"got \(2,\)$"),
    (lambda: pauli.expand(np.ones((2, 0, 0))), ValueError, r"got \(2, 0, 0\)$"),
    (lambda: pauli.expand([["a", "b"], ["c", "d"]]), ValueError, None),
], ids=lambda c: None)
def test_bad_arguments(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_commutation_matrix_beyond_memory_fails_before_it_is_computed():
    words = np.zeros((2_000_000, 1), dtype=np.uint8)  # 4e12 entries
    with pytest.raises(MemoryError):
        pauli.commutes(words)


def test_matrices_need_memory_and_say_how_much():
    with pytest.raises(MemoryError, match=r"^matrices of 2 words on 29 qubits need "
                                          r"9223372036854775808 bytes$"):
        pauli.matrices(["X" * 29, "Z" * 29])
    with pytest.raises(MemoryError, match=r"^matrices of 1 words on 40 qubits need 1 x 4\*\*40"):
        pauli.matrices("X" * 40)


@pytest.mark.parametrize("n", [1, 2, 3, 4])
def test_matrices_equal_pauli_words_bit_for_bit(n):
    words = tensors.pauli_words(n)
    labels = all_labels(n)
    got = pauli.matrices(labels)
    assert got.shape == words.shape and got.dtype == np.complex128
    assert got.tobytes() == words.tobytes()  # signed zeros included
    assert pauli.matrices("I" * n).tobytes() == np.eye(2**n, dtype=np.complex128)[None].tobytes()


def phases_and_products(a, b):
    phase, words = pauli.multiply(a, b)
    return phase, pauli.labels(words)


@pytest.mark.parametrize("n", [1, 2, 3, 5])
def test_products_match_matrix_products(n):
    a = random_labels(RNG, 40, n)
    b = random_labels(RNG, 40, n)[: len(a)]
    phase, products = phases_and_products(a, b)
    assert phase.dtype == np.complex128
    assert set(phase.tolist()) <= {1, 1j, -1, -1j}
    for wa, wb, p, wc in zip(a, b, phase, products):
        assert np.array_equal(matrix(wa) @ matrix(wb), p * matrix(wc)), (wa, wb)


def test_products_broadcast_a_single_word_either_side():
    words = ["XI", "YZ", "ZZ"]
    phase, products = phases_and_products(words, "YY")
    phase_b, products_b = phases_and_products([[2, 2]], words)
    for w, p, c, pb, cb in zip(words, phase, products, phase_b, products_b):
        assert np.array_equal(matrix(w) @ matrix("YY"), p * matrix(c))
        assert np.array_equal(matrix("YY") @ matrix(w), pb * matrix(cb))
    assert phases_and_products("X", "Y")[0].shape == (1,)


@pytest.mark.parametrize("n", [64, 65, 200])
def test_products_and_commutation_past_one_machine_word(n):
    # X on every qubit times Y on every qubit: i^n Z on every qubit; Z...Z and X...X
    # commute iff n is even; a single pair differing on qubit n-1 only anticommutes.
    phase, words = pauli.multiply("X" * n, "Y" * n)
    assert phase[0] == [1, 1j, -1, -1j][n % 4] and pauli.labels(words) == ["Z" * n]
    assert pauli.commutes("Z" * n, "X" * n)[0] == (n % 2 == 0)
    assert not pauli.commutes("I" * (n - 1) + "X", "I" * (n - 1) + "Z")[0]


@pytest.mark.parametrize("n", [1, 2, 4])
def test_commutes_matches_matrices(n):
    a = random_labels(RNG, 30, n)
    b = random_labels(RNG, 30, n)[: len(a)]
    got = pauli.commutes(a, b)
    assert got.dtype == np.bool_
    want = [np.array_equal(matrix(x) @ matrix(y), matrix(y) @ matrix(x)) for x, y in zip(a, b)]
    assert got.tolist() == want
    table = pauli.commutes(a)
    assert table.shape == (len(a), len(a)) and table.dtype == np.bool_
    for i, x in enumerate(a):
        assert table[i].tolist() == pauli.commutes(a, x).tolist()
