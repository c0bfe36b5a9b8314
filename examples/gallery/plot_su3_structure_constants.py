"""
The structure constants of su(3)
================================

The textbook f_abc of [λ_a, λ_b] = 2i f_abc λ_c, from the complete structure tensor of
``zolva.tensors.gellmann(3)``: C = 2i f. Each independent non-zero constant is printed
once, with its indices counted from 1 as in the textbooks.
"""

import itertools

import numpy as np

from zolva import tensors

lam = tensors.gellmann(3)
f = (tensors.structure_constants(lam) / 2j).real
assert np.allclose(f, -np.swapaxes(f, 0, 1)) and np.allclose(f, -np.swapaxes(f, 1, 2))

for a, b, c in itertools.combinations(range(8), 3):
    if abs(f[a, b, c]) > 1e-12:
        print(f"f_{a + 1}{b + 1}{c + 1} = {f[a, b, c]:+.6f}")
