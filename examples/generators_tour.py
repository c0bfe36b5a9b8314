"""Builds the generator sets of zolva and checks the properties a physicist expects."""

from typing import Any

import numpy as np
import numpy.typing as npt

import zolva


def check(label: str, ok: bool) -> None:
    print(f"  [{'ok' if ok else 'FAILED'}] {label}")
    if not ok:
        raise SystemExit(1)


def commutator(a: npt.NDArray[Any], b: npt.NDArray[Any]) -> npt.NDArray[Any]:
    result: npt.NDArray[Any] = a @ b - b @ a
    return result


print("su(3), generalized Gell-Mann basis (each matrix is i times a Gell-Mann matrix)")
gellmann = zolva.gen_gellmann(3)
check(f"{len(gellmann)} matrices of shape {gellmann[0].shape}", len(gellmann) == 8)
check("anti-Hermitian: G^dagger = -G", all(np.array_equal(g.conj().T, -g) for g in gellmann))
check("traceless", all(abs(np.trace(g)) < 1e-15 for g in gellmann))
gram = np.array([[np.trace(a @ b) for b in gellmann] for a in gellmann])
check("trace-orthogonal: tr(G_a G_b) = -2 delta_ab", np.allclose(gram, -2 * np.eye(8)))

print("su(2), clock-and-shift basis")
x, z, xz = zolva.gen_sylvester(2)
check("X = sigma_x", np.array_equal(x, [[0, 1], [1, 0]]))
check("Z = diag(1, omega), omega = exp(2 pi i / 2)", np.allclose(z, np.diag([1, -1])))
check("[X, Z] = 2 X Z", np.allclose(commutator(x, z), 2 * xz))
sylvester3 = zolva.gen_sylvester(3)
omega = np.exp(2j * np.pi / 3)
x3, z3 = sylvester3[0], sylvester3[1]
check(f"su(3): {len(sylvester3)} unitary matrices, Z X = omega X Z",
      len(sylvester3) == 8 and np.allclose(z3 @ x3, omega * x3 @ z3))

print("spin 1 (j = 1): su(2) and sl(2)")
jz, jx, jy_real = zolva.gen_su2(1.0)
check("Jz = diag(1, 0, -1)", np.array_equal(jz, np.diag([1, 0, -1])))
jy = -1j * jy_real  # the third matrix is (J+ - J-)/2 = i Jy
check("[Jx, Jy] = i Jz", np.allclose(commutator(jx, jy), 1j * jz))
h, j_plus, j_minus = zolva.gen_sl2(1.0)
check("[Jz, J+] = J+", np.allclose(commutator(h, j_plus), j_plus))
check("[Jz, J-] = -J-", np.allclose(commutator(h, j_minus), -j_minus))
check("[J+, J-] = 2 Jz", np.allclose(commutator(j_plus, j_minus), 2 * h))
casimir = jx @ jx + jy @ jy + jz @ jz
check("Casimir J^2 = j(j+1) = 2", np.allclose(casimir, 2 * np.eye(3)))
