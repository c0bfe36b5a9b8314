"""
Qutrit dynamics in Bloch form
=============================

A qutrit state is ρ = I/3 + ½ Σ_a r_a λ_a, with the eight Gell-Mann matrices λ_a and
the Bloch vector r_a = tr(ρ λ_a). Under a Hamiltonian H = h_0 I + Σ_a h_a λ_a the
von Neumann equation dρ/dt = −i[H, ρ] becomes, through [λ_a, λ_b] = Σ_c C[a, b, c] λ_c,
a linear equation for r:

.. rst-class:: zolva-formula

| dr_c/dt = Σ_b M_cb r_b,
| M_cb = −i Σ_a h_a C[a, b, c] = 2 Σ_a f_abc h_a.

This example builds M from ``zolva.tensors``, solves it and checks the result against
the evolution ρ(t) = U ρ U† with U = exp(-iHt).
"""

import matplotlib.pyplot as plt
import numpy as np
import numpy.typing as npt

from zolva import tensors

ComplexArray = npt.NDArray[np.complex128]
RealArray = npt.NDArray[np.float64]

# %%
# The generator of the Bloch vector
# ---------------------------------
# ``expand`` gives the coefficients of H on the identity and the λ_a.

lam = tensors.gellmann(3)
c = tensors.structure_constants(lam)
hamiltonian = np.array([[1.0, 0.8, 0.0],
                        [0.8, 0.0, 0.5 - 0.4j],
                        [0.0, 0.5 + 0.4j, -0.6]])
h, h0 = tensors.expand(hamiltonian, lam)
np.testing.assert_allclose(h0 * np.eye(3) + np.einsum("a,aij->ij", h, lam), hamiltonian,
                           atol=1e-15)
generator: ComplexArray = -1j * np.einsum("a,abc->cb", h, c)

# M is real and antisymmetric: the motion is a rotation of r in eight dimensions and
# the length of r is conserved.
np.testing.assert_allclose(generator.imag, 0, atol=1e-15)
np.testing.assert_allclose(generator, -generator.T, atol=1e-15)
m: RealArray = generator.real

# %%
# The initial state is ρ(0) = \|0⟩⟨0\|, with r_a(0) = tr(ρ(0) λ_a).
# The rate dr/dt at t = 0 is the Bloch vector of -i[H, ρ(0)] (``expand`` returns half of
# it, since tr(λ_a λ_b) = 2δ_ab).

rho0 = np.diag([1.0, 0.0, 0.0]).astype(np.complex128)
r0 = np.einsum("ij,aji->a", rho0, lam).real
x, _ = tensors.expand(-1j * (hamiltonian @ rho0 - rho0 @ hamiltonian), lam)
np.testing.assert_allclose(m @ r0, 2 * x.real, atol=1e-14)

# %%
# Solving both equations
# ----------------------
# iM is Hermitian, so r(t) = exp(Mt) r(0) follows from one eigendecomposition of iM;
# U = exp(-iHt) from one of H.

times = np.linspace(0, 10, 201)
w, v = np.linalg.eigh(1j * m)
bloch: RealArray = np.einsum("ik,tk,jk,j->ti", v, np.exp(-1j * np.outer(times, w)),
                             v.conj(), r0).real

energies, states = np.linalg.eigh(hamiltonian)
u = np.einsum("ik,tk,jk->tij", states, np.exp(-1j * np.outer(times, energies)),
              states.conj())
rho = u @ rho0 @ u.conj().transpose(0, 2, 1)
direct: RealArray = np.einsum("tij,aji->ta", rho, lam).real

np.testing.assert_allclose(bloch, direct, atol=1e-12)
np.testing.assert_allclose(np.sum(bloch**2, axis=1), 4 / 3, rtol=1e-12)  # pure: tr ρ² = 1

# %%
# The eight components r_a(t) (lines from the Bloch equation, dots from U ρ U†) and the
# populations ρ_ii = 1/3 + ½ Σ_a r_a (λ_a)_ii.

populations = 1 / 3 + 0.5 * bloch @ np.einsum("aii->ai", lam).real
fig, axes = plt.subplots(2, 1, figsize=(8, 6.5), sharex=True, layout="constrained")
for a in range(8):
    line, = axes[0].plot(times, bloch[:, a], label=f"$r_{a + 1}$")
    axes[0].plot(times[::10], direct[::10, a], "o", ms=3, color=line.get_color())
axes[0].set_ylabel("Bloch component")
axes[0].legend(ncol=8, fontsize="small", loc="upper center")
axes[0].set_ylim(-1.3, 1.5)
for i in range(3):
    axes[1].plot(times, populations[:, i], label=f"$\\rho_{{{i}{i}}}$")
axes[1].set_xlabel("time t (ħ = 1)")
axes[1].set_ylabel("population")
axes[1].legend()
plt.show()
