"""tensors.lie_closure and tensors.center against PennyLane as the oracle: the dimension of
the closure equals that of qml.lie_closure on its dense-matrix path (matrix=True) on the
families of the plain reference's table (but the complex ones, which PennyLane refuses),
and on its Pauli path (pauli=True) on sums of Pauli words; the centre's dimension equals
that of qml.center on those.

PennyLane is not in the test venv; the benchmark venv has it:

    scripts/side_venv.sh bench requirements-bench.txt
    .venv-bench/bin/python -m pytest -q -p no:cacheprovider tests/test_tensors_lie_closure_pennylane.py
"""

import numpy as np
import pytest

from test_tensors_lie_closure import CASES, random_pair, tfim, xxz
from zolva import tensors

qml = pytest.importorskip("pennylane")

# The families of the plain reference's table, with the sizes it leaves out; not the
# complex ones, which PennyLane refuses (its generators must be Hermitian or anti-Hermitian).
ORACLE_CASES = {
    **{name: case for name, case in CASES.items()
       if name not in ("non-hermitian", "interleaved-blocks-complex")},
    "tfim-terms-6": (lambda: tfim(6, False), 66),
    "heisenberg-6": (lambda: xxz(6, 1.0), None),
    "xxz-5": (lambda: xxz(5, 0.5), None),
    "xxz-6": (lambda: xxz(6, 0.5), None),
    **{f"su{d}-random-pair": (lambda d=d: random_pair(d), d * d - 1) for d in (4, 6, 7)},
    **{f"spin-{j}": (lambda j=j: tensors.spin(j)[[0, 2]], 3) for j in (1.5, 2, 3, 4, 4.5)},
}


def pauli_sentences(name):
    """The generators of a Pauli-sum case as PennyLane PauliSentences, or None."""
    pw, ps = qml.pauli.PauliWord, qml.pauli.PauliSentence
    family, _, size = name.rpartition("-")
    if family in ("tfim-terms", "tfim-sums"):
        n = int(size)
        bonds = [ps({pw({q: "Z", q + 1: "Z"}): 1.0}) for q in range(n - 1)]
        fields = [ps({pw({q: "X"}): 1.0}) for q in range(n)]
        if family == "tfim-terms":
            return bonds + fields
        return [sum(bonds, ps()), sum(fields, ps())]
    if family in ("heisenberg", "xxz"):
        delta = 1.0 if family == "heisenberg" else 0.5
        return [ps({pw({q: "X", q + 1: "X"}): 1.0, pw({q: "Y", q + 1: "Y"}): 1.0,
                    pw({q: "Z", q + 1: "Z"}): delta}) for q in range(int(size) - 1)]
    if name == "paulis-2":
        return [ps({pw({q: p for q, p in enumerate(word) if p != "I"}): 1.0})
                for word in (a + b for a in "IXYZ" for b in "IXYZ") if word != "II"]
    return None


# Not the XXZ chain of 6 sites: PennyLane's Pauli path takes about a minute on it.
PAULI_CASES = [name for name in ORACLE_CASES if name != "xxz-6" and (
    name.rpartition("-")[0] in ("tfim-terms", "tfim-sums", "heisenberg", "xxz")
    or name == "paulis-2")]


@pytest.mark.parametrize("name", list(ORACLE_CASES))
def test_dimension_equals_pennylanes_dense_path(name):
    make, dimension = ORACLE_CASES[name]
    generators = np.asarray(make(), dtype=complex)
    ours = len(tensors.lie_closure(generators))
    theirs = len(qml.lie_closure(list(generators), matrix=True))
    assert ours == theirs
    if dimension is not None:
        assert ours == dimension


@pytest.mark.parametrize("name", PAULI_CASES)
def test_dimension_equals_pennylanes_pauli_path(name):
    generators = np.asarray(ORACLE_CASES[name][0](), dtype=complex)
    sentences = pauli_sentences(name)
    assert len(tensors.lie_closure(generators)) == len(qml.lie_closure(sentences, pauli=True))


# qml.center takes the structure constants of its input as those of an orthonormal basis,
# which its own closure of summed words is not: it is given ours, as PauliSentences. Not
# the largest: qml.center takes minutes on the 124 elements of the XXZ chain of 5 sites.
CENTER_CASES = [name for name in PAULI_CASES if not name.endswith("-6") and name != "xxz-5"]


@pytest.mark.parametrize("name", CENTER_CASES)
def test_center_dimension_equals_pennylanes(name):
    basis = tensors.lie_closure(np.asarray(ORACLE_CASES[name][0](), dtype=complex))
    sentences = [qml.pauli_decompose(b, pauli=True) for b in basis]
    assert len(tensors.center(basis)) == len(qml.center(sentences, pauli=True))
