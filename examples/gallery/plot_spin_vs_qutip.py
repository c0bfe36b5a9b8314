"""
Spin-j matrices next to QuTiP's
===============================

zolva gives the spin-j matrices in three forms:

- ``tensors.spin(j)``: the array (Jx, Jy, Jz), Hermitian;
- ``gen_su2(j)``: the list [Jz, Jx, i·Jy] (the third real, no factor i applied);
- ``gen_sl2(j)``: the list [Jz, J+, J-], real.

All use the basis m = j, j-1, ..., -j, as QuTiP's ``jmat`` does, so the matrices can be
compared entry by entry once each is matched to the right operator.
"""

from fractions import Fraction

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt
import qutip  # type: ignore[import-untyped]

import zolva
from zolva import tensors

ComplexArray = npt.NDArray[np.complex128]


def jmat(j: float, which: str) -> ComplexArray:
    """QuTiP's spin-j operator `which` ('x', 'y', 'z', '+' or '-') as a dense array."""
    matrix: ComplexArray = qutip.jmat(j, which).full()
    return matrix


def label(j: float) -> str:
    return str(Fraction(j))


# %%
# The comparison
# --------------
# Each zolva matrix against the QuTiP operator it stands for, for integer and
# half-integer j. The entries agree to the last bit or within a few rounding errors.

spins = [0.5, 1, 1.5, 2, 2.5, 3.5, 5, 10.5, 20]
largest = 0.0
for j in spins:
    jx, jy, jz = tensors.spin(j)
    su2 = zolva.gen_su2(j)
    sl2 = zolva.gen_sl2(j)
    pairs = [(jx, "x"), (jy, "y"), (jz, "z"),
             (su2[0], "z"), (su2[1], "x"), (-1j * su2[2], "y"),
             (sl2[0], "z"), (sl2[1], "+"), (sl2[2], "-")]
    for ours, which in pairs:
        np.testing.assert_allclose(ours, jmat(j, which), rtol=0, atol=1e-14 * j)
        largest = max(largest, float(np.abs(ours - jmat(j, which)).max()))

    # Casimir J² = j(j + 1) and [Jx, Jy] = i Jz.
    casimir = jx @ jx + jy @ jy + jz @ jz
    np.testing.assert_allclose(casimir, j * (j + 1) * np.eye(len(jz)), atol=1e-12 * j**2)
    np.testing.assert_allclose(jx @ jy - jy @ jx, 1j * jz, atol=1e-12 * j)
print(f"largest difference from QuTiP over {len(spins)} spins: {largest:.3g}")

# %%
# The ladder and the spectra
# --------------------------
# Left: the matrix elements ⟨m + 1\| J₊ \|m⟩ = √((j − m)(j + m + 1)) on the superdiagonal
# of ``gen_sl2(j)[1]``, with QuTiP's as lines. Right: the eigenvalues of Jx, which are
# those of Jz, m = −j, ..., j, for every spin.

fig, axes = plt.subplots(1, 2, figsize=(10, 4.2), layout="constrained")
for j in [2.5, 5, 10, 20]:
    m = np.arange(j - 1, -j - 1, -1, dtype=float)  # the m of columns 1 ... 2j
    ours = np.diag(zolva.gen_sl2(j)[1], k=1)
    np.testing.assert_allclose(ours, np.sqrt((j - m) * (j + m + 1)), rtol=1e-14)
    line, = axes[0].plot(m, np.diag(jmat(j, "+"), k=1).real, lw=1)
    axes[0].plot(m, ours, "o", ms=3, color=line.get_color(), label=f"j = {label(j)}")
axes[0].set_xlabel("m")
axes[0].set_ylabel("⟨m+1| J$_+$ |m⟩")
axes[0].legend()

for j in spins[:6]:
    eigenvalues = np.linalg.eigvalsh(tensors.spin(j)[0])
    np.testing.assert_allclose(eigenvalues, np.arange(-j, j + 1), atol=1e-13)
    axes[1].plot(np.full_like(eigenvalues, j), eigenvalues, "_", ms=18, mew=2)
axes[1].set_xlabel("j")
axes[1].set_ylabel("eigenvalues of Jx")
axes[1].set_xticks(spins[:6], [label(j) for j in spins[:6]])
plt.show()
