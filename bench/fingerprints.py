"""SHA-256 (first 16 hex digits) of the fixed tables and of the tensors on a few fixed
bases, to show that two builds give the same bits: run it under each and compare the lines.

    .venv/bin/python bench/fingerprints.py [NAME-FRAGMENT ...]

Tensors too large to hold whole (n > 300) are fingerprinted on their first 48 rows."""

import hashlib
import sys

import numpy as np

import zolva
from zolva import tensors


def table_digest(table):
    digest = hashlib.sha256()
    for key in sorted(table):
        digest.update(repr(key).encode())
        for x in (table[key] if isinstance(table[key], tuple) else (table[key],)):
            if isinstance(x, int):
                digest.update(repr(x).encode())
            else:
                digest.update((complex(x).real.hex() + complex(x).imag.hex()).encode())
    return digest.hexdigest()[:16]


def array_digest(*arrays):
    digest = hashlib.sha256()
    for a in arrays:
        a = np.ascontiguousarray(a)
        digest.update(f"{a.dtype}{a.shape}".encode())
        digest.update(a.tobytes())
    return digest.hexdigest()[:16]


def random_basis(seed, d, m):
    rng = np.random.default_rng(seed)
    return rng.standard_normal((m, d, d)) + 1j * rng.standard_normal((m, d, d))


BASES = {
    "gellmann su(16)": lambda: np.array(zolva.gen_gellmann(16)),
    "gellmann su(24)": lambda: np.array(zolva.gen_gellmann(24)),
    "sylvester su(16)": lambda: np.array(zolva.gen_sylvester(16)),
    "pauli words n=5": lambda: tensors.pauli_words(5),
    "random 6x6 m=20": lambda: random_basis(1, 6, 20),
    "random 9x9 m=40": lambda: random_basis(2, 9, 40),
    "random 4x4 m=16": lambda: random_basis(3, 4, 16),
}


def fingerprints(basis):
    matrices = [np.array(b) for b in basis]
    rows = {"rows": (0, 48)} if len(basis) > 300 else {}
    loose = {"check_closure": False, **rows}
    d = basis.shape[-1]
    targets = np.random.default_rng(7).standard_normal((3, d, d)) + 0j
    return {
        "fixed f": table_digest(zolva.get_structure_constants(matrices)),
        "fixed d": table_digest(zolva.get_d_coefficients(matrices)),
        "tensors C": array_digest(tensors.structure_constants(basis, **loose)),
        "tensors C sparse": array_digest(*tensors.structure_constants(
            basis, sparse=True, check_closure=False)),
        "tensors A,t": array_digest(*tensors.anticommutator_constants(basis, **loose)),
        "tensors expand": array_digest(*tensors.expand(targets, basis, check_span=False)),
    }


if __name__ == "__main__":
    for name, make in BASES.items():
        if sys.argv[1:] and not any(part in name for part in sys.argv[1:]):
            continue
        found = fingerprints(make())
        print(f"{name:18s} " + " ".join(f"{k}={v}" for k, v in found.items()), flush=True)
