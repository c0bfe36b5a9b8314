"""Type information for the zolva extension module."""

from typing import SupportsFloat, SupportsIndex, TypeAlias, Union
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt

ComplexMatrix: TypeAlias = npt.NDArray[np.complex128]
RealMatrix: TypeAlias = npt.NDArray[np.float64]
Coefficient: TypeAlias = Union[complex, float, int]

# The table of get_structure_constants: (i, j) -> (k, c), [B_i, B_j] attributed to c·B_k.
StructureConstants: TypeAlias = dict[tuple[int, int], tuple[int, complex]]
# The table of get_d_coefficients: (i, j, k) -> d, half the coefficient of B_k in {B_i, B_j}.
DCoefficients: TypeAlias = dict[tuple[int, int, int], complex]
# What the operations accept as tables: the same dicts, coefficients also given as int or float.
PairTable: TypeAlias = dict[tuple[int, int], tuple[int, Coefficient]]
TripleTable: TypeAlias = dict[tuple[int, int, int], Coefficient]

__all__: list[str]

def gen_sylvester(d: SupportsIndex) -> list[ComplexMatrix]: ...
def gen_gellmann(d: SupportsIndex) -> list[ComplexMatrix]: ...
def gen_su2(j: SupportsFloat | SupportsIndex) -> list[ComplexMatrix]: ...
def gen_sl2(j: SupportsFloat | SupportsIndex) -> list[RealMatrix]: ...
def get_structure_constants(basis: Sequence[ComplexMatrix]) -> StructureConstants: ...
def get_d_coefficients(basis: Sequence[ComplexMatrix]) -> DCoefficients: ...
def su_commutator(
    l_a: ComplexMatrix,
    l_b: ComplexMatrix,
    f_ijk: PairTable | StructureConstants,
    basis: Sequence[ComplexMatrix],
) -> ComplexMatrix: ...
def cross(
    l_a: ComplexMatrix, l_b: ComplexMatrix, f_ijk: PairTable | StructureConstants
) -> ComplexMatrix: ...
def dot(
    l_a: ComplexMatrix, l_b: ComplexMatrix, f_ijk: TripleTable | DCoefficients
) -> ComplexMatrix: ...
