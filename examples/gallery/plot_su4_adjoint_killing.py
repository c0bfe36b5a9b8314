"""
The adjoint representation and Killing form of su(4)
====================================================

The structure constants C of a basis, [B_a, B_b] = Σ_c C[a, b, c] B_c, are the
matrices of the adjoint representation: ad(B_a) B_b = [B_a, B_b], so
ad(B_a) has entry C[a, b, c] at row c, column b. This example builds ad for the 15
generalized Gell-Mann matrices of su(4), checks that it is a representation, draws its
Killing form K_ab = tr(ad(B_a) ad(B_b)) and finds the roots of su(4) as the
eigenvalues of the diagonal generators.
"""

import itertools

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt

from zolva import tensors

ComplexArray = npt.NDArray[np.complex128]

# %%
# The adjoint matrices
# --------------------
# ``tensors.gellmann(4)`` holds the Hermitian λ_1 ... λ_15 with tr(λ_a λ_b) = 2 δ_ab.
# Transposing each slice C[a] gives ad(λ_a), a Hermitian 15 x 15 matrix.

d = 4
lam = tensors.gellmann(d)
n = len(lam)
c = tensors.structure_constants(lam)
ad: ComplexArray = c.transpose(0, 2, 1)

# ad is a representation: [ad(λ_a), ad(λ_b)] = Σ_c C[a, b, c] ad(λ_c), the Jacobi
# identity.
commutators = np.einsum("aij,bjk->abik", ad, ad) - np.einsum("bij,ajk->abik", ad, ad)
np.testing.assert_allclose(commutators, np.einsum("abc,cik->abik", c, ad), atol=1e-13)
np.testing.assert_allclose(ad, ad.conj().transpose(0, 2, 1), atol=1e-15)

# %%
# The Killing form
# ----------------
# For su(d), K(X, Y) = 2d tr(XY). With tr(λ_a λ_b) = 2 δ_ab this is K = 4d δ_ab = 16 δ_ab
# for su(4). On the anti-Hermitian basis i·λ of the real Lie algebra (``gen_gellmann``)
# it is -16 δ_ab: negative definite, as for every compact simple algebra.

killing = np.einsum("aij,bji->ab", ad, ad)
gram = np.einsum("aij,bji->ab", lam, lam)
np.testing.assert_allclose(killing, 2 * d * gram, atol=1e-12)
np.testing.assert_allclose(killing, 16 * np.eye(n), atol=1e-12)
c_anti = tensors.structure_constants(1j * lam)
np.testing.assert_allclose(np.einsum("aki,bik->ab", c_anti, c_anti), -16 * np.eye(n),
                           atol=1e-12)

# The same on two random elements X = Σ x_a λ_a and Y = Σ y_b λ_b.
rng = np.random.default_rng(4)
x, y = rng.standard_normal(n), rng.standard_normal(n)
big_x, big_y = np.einsum("a,aij->ij", x, lam), np.einsum("a,aij->ij", y, lam)
np.testing.assert_allclose(x @ killing @ y, 2 * d * np.trace(big_x @ big_y), rtol=1e-12)

fig, axes = plt.subplots(1, 3, figsize=(12, 4), layout="constrained")
panels = [(ad[0].imag, "Im ad(λ$_1$)"), (ad[14].imag, "Im ad(λ$_{15}$)"),
          (killing.real, "Killing form $K_{ab}$")]
for ax, (matrix, title) in zip(axes, panels):
    limit = np.abs(matrix).max()
    image = ax.imshow(matrix, cmap="RdBu_r", vmin=-limit, vmax=limit)
    ax.set_title(title)
    ax.set_xticks([0, 7, 14], ["1", "8", "15"])
    ax.set_yticks([0, 7, 14], ["1", "8", "15"])
    fig.colorbar(image, ax=ax, shrink=0.75)

# %%
# Roots
# -----
# The diagonal λ_3, λ_8, λ_15 span a Cartan subalgebra. Their adjoint matrices commute,
# and their joint eigenvalues on the other 12 directions are the roots of su(4): the
# differences (λ_k)_ii - (λ_k)_jj of the diagonal entries, for i ≠ j, all of length 2
# in this normalisation. Those with no λ_15 component (grey) are the hexagon of the
# su(3) inside su(4).

cartan = [2, 7, 14]
for h, k in itertools.combinations(cartan, 2):
    np.testing.assert_allclose(ad[h] @ ad[k], ad[k] @ ad[h], atol=1e-13)
generic = ad[2] + np.pi * ad[7] + np.e * ad[14]
_, vectors = np.linalg.eigh(generic)
roots = np.array([np.einsum("ji,jk,ki->i", vectors.conj(), ad[h], vectors).real
                  for h in cartan]).T
roots = roots[np.linalg.norm(roots, axis=1) > 1e-9]

weights = np.array([np.diag(lam[h]).real for h in cartan]).T  # row i: weight of |i>
expected = np.array([weights[i] - weights[j]
                     for i, j in itertools.permutations(range(d), 2)])


def sorted_rows(points: npt.NDArray[np.float64]) -> npt.NDArray[np.float64]:
    return points[np.lexsort(points.round(9).T)]


assert len(roots) == 12
np.testing.assert_allclose(sorted_rows(roots), sorted_rows(expected), atol=1e-12)
np.testing.assert_allclose(np.linalg.norm(roots, axis=1), 2, rtol=1e-12)

# sphinx_gallery_thumbnail_number = 2
fig, ax = plt.subplots(figsize=(5.5, 5), layout="constrained")
points = ax.scatter(roots[:, 0], roots[:, 1], c=roots[:, 2], cmap="coolwarm", s=80,
                    edgecolors="k", zorder=2)
for root in roots:
    ax.plot([0, root[0]], [0, root[1]], color="0.7", lw=0.8, zorder=1)
ax.set_aspect("equal")
ax.set_xlabel("eigenvalue of ad(λ$_3$)")
ax.set_ylabel("eigenvalue of ad(λ$_8$)")
ax.set_title("the 12 roots of su(4)")
fig.colorbar(points, ax=ax, label="eigenvalue of ad(λ$_{15}$)", shrink=0.8)
plt.show()
