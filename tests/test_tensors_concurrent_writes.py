"""A basis written by another thread while an analysis reads it (NumPy's copyto releases
the GIL): each entry is read once, so the call either reports the entry it read as
non-finite or computes, exactly, with the values it read; never a mixture of passes."""

import threading

import numpy as np
import pytest

from zolva import tensors


def random_basis(d, seed):
    rng = np.random.default_rng(seed)
    n = d * d - 1
    a = rng.normal(size=(n, d, d)) + 1j * rng.normal(size=(n, d, d))
    return a - np.trace(a, axis1=1, axis2=2)[:, None, None] / d * np.eye(d)


def as_tuple(result):
    return result if isinstance(result, tuple) else (result,)


BASES = {
    "gellmann-16": lambda: tensors.gellmann(16),  # the sparse method
    "random-8": lambda: random_basis(8, 0),  # the dense method
}


@pytest.mark.parametrize("analysis", [tensors.structure_constants,
                                      tensors.anticommutator_constants],
                         ids=["structure", "anticommutator"])
@pytest.mark.parametrize("name", list(BASES))
def test_an_entry_toggled_to_nan_meanwhile_gives_one_or_the_other(name, analysis):
    clean = np.ascontiguousarray(BASES[name](), dtype=complex)
    poisoned = clean.copy()
    # Entries in several generators, so that every pass over the basis may meet one.
    for k in range(0, len(clean), max(1, len(clean) // 7)):
        poisoned[k, 0, 0] = np.nan
    reference = analysis(clean, check_closure=False)
    shared = clean.copy()
    stop = threading.Event()

    def toggle():
        while not stop.is_set():
            np.copyto(shared, poisoned)
            np.copyto(shared, clean)

    writer = threading.Thread(target=toggle)
    writer.start()
    outcomes = set()
    try:
        for _ in range(60):
            try:
                result = analysis(shared, check_closure=False)
            except ValueError as error:
                assert "is (nan" in str(error), str(error)
                outcomes.add("refused")
                continue
            for got, want in zip(as_tuple(result), as_tuple(reference)):
                np.testing.assert_array_equal(got, want)
            outcomes.add("computed")
    finally:
        stop.set()
        writer.join()
    assert outcomes  # at least the loop ran
