"""Matrix representations of the Lie algebras su(d), su(2) and sl(2).

Nine functions, whose names, one-line docstrings and dict tables stay as they are for the
code that relies on them:

- Generators, each a list of NumPy arrays: ``gen_sylvester(d)`` (clock and shift) and
  ``gen_gellmann(d)`` (generalized Gell-Mann) of su(d), ``gen_su2(j)`` and ``gen_sl2(j)``
  (spin j).
- Structure analysis of any list of basis matrices B_0, ..., B_(n-1), each product
  expanded in the basis by complex least squares: ``get_structure_constants(basis)``
  from the commutators, ``get_d_coefficients(basis)`` from the anticommutators.
- Algebra operations on two elements A = sum_i a_i B_i and B = sum_j b_j B_j given by
  their coefficients, through such a table: ``su_commutator`` (a matrix), ``cross`` and
  ``dot`` (coefficient columns).

Beside them, the module has three attributes that are not in ``__all__``:
``zolva.tensors``, the array interface (complete structure tensors of any linearly
independent basis, relative cut-offs, ordinary exceptions), ``zolva.pauli``, the word
interface (Pauli words as bits, on any number of qubits), and ``zolva.__version__``,
the version of the installed distribution as a str.

Conventions shared by the nine functions:

- Generator k of a basis is the matrix at position k of the list, counted from 0.
- A coefficient is negligible when its real and imaginary parts both have absolute value
  at most 1e-8, each part tested on its own (NaN is never negligible). The line is
  absolute: it does not follow the scale of the matrices.
- Arrays passed in must be NumPy arrays of dtype complex128 with two dimensions (no
  conversion is made); they are read-only while a call runs and writeable again after
  it. Results are new C-contiguous arrays that own their data.
- Argument errors are TypeErrors that name the argument (``"argument 'basis': ..."``),
  OverflowErrors for integers out of range and ValueErrors for table tuples of the wrong
  length. A computation that cannot be done raises ``InternalError``, which derives from BaseException, not Exception: an
  ``except Exception`` clause does not catch it (see ``InternalError`` for the pattern
  that does). Its ``str()`` states the cause, and a one-line diagnostic goes to standard
  error. MemoryError reports a result too large for memory; long analyses and ``dot``
  answer Ctrl-C with KeyboardInterrupt. No call returns a partial result.
- ``import zolva`` does not import NumPy; the first call that takes or returns an array
  does.
"""

from typing import SupportsFloat, SupportsIndex, TypeAlias, Union, type_check_only
from collections.abc import Mapping, Sequence

import numpy as np
import numpy.typing as npt

from . import pauli as pauli
from . import tensors as tensors

ComplexMatrix: TypeAlias = npt.NDArray[np.complex128]
RealMatrix: TypeAlias = npt.NDArray[np.float64]
# What works as a basis: a list or tuple of 2-D complex128 arrays, or one 3-D complex128
# array of shape (n, d, d), whose iteration gives the n matrices.
Basis: TypeAlias = Union[Sequence[ComplexMatrix], ComplexMatrix]
Coefficient: TypeAlias = Union[complex, float, int]

# The table of get_structure_constants: (i, j) -> (k, c), [B_i, B_j] attributed to c·B_k.
StructureConstants: TypeAlias = dict[tuple[int, int], tuple[int, complex]]
# The table of get_d_coefficients: (i, j, k) -> v, half the coefficient of B_k in
# {B_i, B_j}.
DCoefficients: TypeAlias = dict[tuple[int, int, int], complex]
# What the operations accept as tables: read-only mappings (a dict at run time), so that a
# dict whose coefficients are floats or ints is accepted too.
PairTable: TypeAlias = Mapping[tuple[int, int], tuple[int, Coefficient]]
TripleTable: TypeAlias = Mapping[tuple[int, int, int], Coefficient]

__all__: list[str]
__version__: str

@type_check_only
class InternalError(BaseException):
    """The exception of a computation that cannot be done, such as ``gen_sylvester(0)``.

    This class exists for type checkers only. At run time zolva creates its
    ``InternalError`` class on the first failure, derived directly from BaseException,
    and does not store it in the module: ``zolva.InternalError`` is not an attribute, so
    it cannot appear in an ``except`` clause or in ``isinstance``. Recognise the
    exception by the name of its class, and use this name in annotations and casts (as
    a string, or under ``from __future__ import annotations``), where it is never
    evaluated.

    The exception carries one argument, the message; its ``str()`` says which check
    failed and why. As it is not an Exception, it passes through ``except Exception``
    clauses and ends the program unless caught as BaseException.

    Examples
    --------
    >>> from typing import cast
    >>> import zolva
    >>> def internal_error(exc: BaseException) -> "zolva.InternalError | None":
    ...     if type(exc).__name__ == "InternalError":
    ...         return cast("zolva.InternalError", exc)
    ...     return None
    >>> try:
    ...     zolva.gen_sylvester(0)
    ... except BaseException as exc:
    ...     error = internal_error(exc)
    ...     if error is None:
    ...         raise
    ...     print(type(error).__name__, isinstance(error, Exception))
    InternalError False
    """

def gen_sylvester(d: SupportsIndex) -> list[ComplexMatrix]:
    """The clock-and-shift basis of su(d): X, Z and the products X^a Z^c.

    Parameters
    ----------
    d : int
        Side of the matrices, at least 1 (any object with ``__index__``, such as a NumPy
        integer).

    Returns
    -------
    list of numpy.ndarray
        d*d - 1 complex128 arrays of shape ``(d, d)`` for d >= 2; for d = 1 two arrays,
        both ``[[1]]``.

    Raises
    ------
    TypeError
        If `d` has no integer value (a float, a str, None).
    OverflowError
        If `d` is negative or at least 2**64.
    InternalError
        If `d` is 0, or so large that the sizes overflow.
    MemoryError
        If the d**4 entries of the result do not fit in memory.

    Notes
    -----
    X is the cyclic shift, ``X e_m = e_(m+1 mod d)`` (``X[m + 1 mod d, m] = 1``), and Z
    the clock, ``Z = diag(1, omega, ..., omega**(d-1))`` with ``omega = exp(2 pi i/d)``,
    so that ``Z X = omega X Z``. The list holds:

    - position 0: X; position 1: Z;
    - then X^a Z^c for a = 1, ..., d (outer loop) and c = 1, ..., d (inner loop), leaving
      out (a, c) = (1, d), (d, 1) and (d, d), which are X, Z and the identity again.

    For d = 2 the list is X, Z, XZ; for d = 3 it is X, Z, XZ, XZ^2, X^2 Z, X^2 Z^2,
    X^2 Z^3, X^3 Z^2 (the last two are X^2 and Z^2 up to rounding). The matrices are the unitary
    products themselves, neither Hermitian nor normalised, with one non-zero entry in
    each row and column; every power is formed by repeated multiplication, so entries
    such as omega**d carry rounding residues (for d = 2, omega is
    ``-1 + 1.2246467991473532e-16j``). X^a Z^c equals operator ``(a % d) * d + c % d``
    of ``zolva.tensors.weyl(d, phase="plain")`` up to rounding.

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> x, z, xz = zolva.gen_sylvester(2)
    >>> print(x.real)
    [[0. 1.]
     [1. 0.]]
    >>> print(np.round(z, 12))
    [[ 1.+0.j  0.+0.j]
     [ 0.+0.j -1.+0.j]]
    >>> basis = zolva.gen_sylvester(3)
    >>> x, z = basis[0], basis[1]
    >>> omega = np.exp(2j * np.pi / 3)
    >>> print(len(basis), np.allclose(z @ x, omega * x @ z))
    8 True
    >>> print(np.allclose(basis[3], x @ z @ z), np.allclose(basis[7], z @ z))
    True True
    """

def gen_gellmann(d: SupportsIndex) -> list[ComplexMatrix]:
    """The generalized Gell-Mann basis of su(d), each matrix times i: G = i lambda.

    Parameters
    ----------
    d : int
        Side of the matrices (any object with ``__index__``, such as a NumPy integer).

    Returns
    -------
    list of numpy.ndarray
        d*d - 1 complex128 arrays of shape ``(d, d)``, anti-Hermitian and traceless,
        with ``tr(G_a G_b) = -2 delta_ab``. For d = 0 and d = 1 the list is empty.

    Raises
    ------
    TypeError
        If `d` has no integer value (a float, a str, None).
    OverflowError
        If `d` is negative or at least 2**64.
    InternalError
        If `d` is so large that the sizes overflow.
    MemoryError
        If the result does not fit in memory.

    Notes
    -----
    With E_jk the matrix with 1 at row j, column k (1-based) and 0 elsewhere, index pair
    (j, k) gives the generator

    - j < k: ``E_jk - E_kj``, real (i times the antisymmetric lambda);
    - j > k: ``i (E_jk + E_kj)`` (i times the symmetric lambda);
    - j = k = l < d: ``i sqrt(2/(l(l+1))) diag(1, ..., 1, -l, 0, ..., 0)`` with l ones
      (i times the diagonal lambda of level l).

    The pairs are taken row by row, j = 1, ..., d (outer) and k = 1, ..., d (inner),
    without (d, d), so the pair (j, k) is at position ``(j - 1) * d + (k - 1)`` and the
    three kinds interleave. In the textbook numbering lambda_1, ..., lambda_(d*d-1)
    (for each level l = 1, ..., d-1 the symmetric and antisymmetric matrices of the
    pairs (1, l+1), ..., (l, l+1), then the diagonal one of level l), the pair (j, k)
    holds i lambda_m with

    - m = (k-1)**2 + 2(j-1) + 1 for j < k,
    - m = (j-1)**2 + 2(k-1) for j > k,
    - m = (l+1)**2 - 1 for j = k = l.

    So the list is, position by position:

    - d = 2: i sigma_z, i sigma_y, i sigma_x (the Pauli matrices);
    - d = 3: i lambda_m for m = 3, 2, 5, 1, 8, 7, 4, 6;
    - d = 4: i lambda_m for m = 3, 2, 5, 10, 1, 8, 7, 12, 4, 6, 15, 14, 9, 11, 13.

    ``zolva.tensors.gellmann(d)`` returns the Hermitian lambda_1, ... in textbook order
    as one array. Some zero parts of the entries carry a negative sign; they compare
    equal to 0.

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> g = zolva.gen_gellmann(3)
    >>> print(g[3].imag)
    [[0. 1. 0.]
     [1. 0. 0.]
     [0. 0. 0.]]
    >>> gram = np.array([[np.trace(a @ b) for b in g] for a in g])
    >>> print(len(g), np.allclose(gram, -2 * np.eye(8)))
    8 True
    >>> from zolva import tensors
    >>> lam = tensors.gellmann(4)
    >>> m = [3, 2, 5, 10, 1, 8, 7, 12, 4, 6, 15, 14, 9, 11, 13]
    >>> g = zolva.gen_gellmann(4)
    >>> print(all(np.allclose(g[p], 1j * lam[k - 1]) for p, k in enumerate(m)))
    True
    """

def gen_su2(j: SupportsFloat | SupportsIndex) -> list[ComplexMatrix]:
    """The spin-j matrices of su(2): Jz, Jx and i Jy, as complex arrays.

    Parameters
    ----------
    j : float
        The spin: 0, 1/2, 1, 3/2, ... (a float, an int, or any object with
        ``__float__`` or ``__index__``).

    Returns
    -------
    list of numpy.ndarray
        Three complex128 arrays of shape ``(2j + 1, 2j + 1)``, every imaginary part 0:
        ``[Jz, Jx, i Jy]``.

    Raises
    ------
    TypeError
        If `j` is not a real number (a str, None, a complex number).
    OverflowError
        If `j` is an int too large for a float.
    InternalError
        If `j` is negative, NaN or infinite, or so large that the sizes overflow.
    MemoryError
        If the matrices do not fit in memory.

    Notes
    -----
    Row and column i stand for the magnetic quantum number m = j - i, so m runs
    j, j - 1, ..., -j. With the ladder matrices of ``gen_sl2``,
    ``<m+1| J+ |m> = sqrt(j(j+1) - m(m+1))``:

    - Jz = diag(j, j - 1, ..., -j);
    - Jx = (J+ + J-)/2, real symmetric;
    - (J+ - J-)/2 = i Jy, real antisymmetric: the third matrix is not Jy, which is
      ``-1j`` times it.

    Jz, Jx, Jy satisfy ``[Jx, Jy] = i Jz`` and cyclic. A j that is not a multiple of 1/2
    is accepted and gives matrices of side floor(2j + 1) by the same formulas; -0.0
    behaves as 0. ``zolva.tensors.spin(j)`` returns Jx, Jy, Jz as one array.

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> jz, jx, i_jy = zolva.gen_su2(0.5)
    >>> print(jz.real)
    [[ 0.5  0. ]
     [ 0.  -0.5]]
    >>> print(i_jy.real)
    [[ 0.   0.5]
     [-0.5  0. ]]
    >>> jz, jx, i_jy = zolva.gen_su2(1)
    >>> jy = -1j * i_jy
    >>> print(np.allclose(jx @ jy - jy @ jx, 1j * jz))
    True
    """

def gen_sl2(j: SupportsFloat | SupportsIndex) -> list[RealMatrix]:
    """The spin-j matrices of sl(2): Jz and the ladder matrices J+ and J-, as real arrays.

    Parameters
    ----------
    j : float
        The spin: 0, 1/2, 1, 3/2, ... (a float, an int, or any object with
        ``__float__`` or ``__index__``).

    Returns
    -------
    list of numpy.ndarray
        Three float64 arrays of shape ``(2j + 1, 2j + 1)``: ``[Jz, J+, J-]``.

    Raises
    ------
    TypeError
        If `j` is not a real number (a str, None, a complex number).
    OverflowError
        If `j` is an int too large for a float.
    InternalError
        If `j` is negative, NaN or infinite, or so large that the sizes overflow.
    MemoryError
        If the matrices do not fit in memory.

    Notes
    -----
    Row and column i stand for the magnetic quantum number m = j - i, so m runs
    j, j - 1, ..., -j:

    - Jz = diag(j, j - 1, ..., -j);
    - J+ raises m by one: ``J+[i, i + 1] = sqrt(j(j+1) - m(m+1))`` with m = j - i - 1,
      on the superdiagonal;
    - J- lowers m by one: ``J-[i + 1, i] = sqrt(j(j+1) - m(m-1))`` with m = j - i, on the
      subdiagonal; J- is the transpose of J+.

    They satisfy ``[Jz, J+] = J+``, ``[Jz, J-] = -J-`` and ``[J+, J-] = 2 Jz``. A j that
    is not a multiple of 1/2 is accepted and gives matrices of side floor(2j + 1) by the
    same formulas; -0.0 behaves as 0 (the Jz entry is -0.0).

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> jz, j_plus, j_minus = zolva.gen_sl2(1)
    >>> print(j_plus)
    [[0.         1.41421356 0.        ]
     [0.         0.         1.41421356]
     [0.         0.         0.        ]]
    >>> print(np.allclose(jz @ j_plus - j_plus @ jz, j_plus))
    True
    >>> print(np.allclose(j_plus @ j_minus - j_minus @ j_plus, 2 * jz))
    True
    """

def get_structure_constants(basis: Basis) -> StructureConstants:
    """Structure constants of a basis, one generator per commutator: {(i, j): (k, c)}.

    Parameters
    ----------
    basis : list or tuple of numpy.ndarray, or numpy.ndarray
        The n matrices B_0, ..., B_(n-1), each a complex128 array of shape ``(d, d)``, in
        C (row-major) order; or one complex128 array of shape ``(n, d, d)``.

    Returns
    -------
    dict
        ``{(i, j): (k, c)}`` with int indices and a complex coefficient c: for each
        ordered pair i != j whose commutator is not negligible, ``[B_i, B_j]`` is
        attributed to ``c B_k``.

    Raises
    ------
    TypeError
        If `basis` is not a sequence, or an item is not a 2-D complex128 NumPy array.
    InternalError
        If the basis is empty, its matrices differ in shape, a matrix is stored in
        column-major (Fortran) order, an entry is NaN or infinite, or the least-squares
        solver fails.
    MemoryError
        If the work does not fit in memory.
    KeyboardInterrupt
        On Ctrl-C during a long computation.

    Notes
    -----
    For each ordered pair i != j the commutator ``B_i B_j - B_j B_i`` is expanded in the
    basis by complex least squares (the minimum-norm solution, for any basis, also one
    that is not orthogonal). The table keeps the **first** coefficient that is not
    negligible, at the lowest k, with no factor applied; the other components are
    dropped. A pair whose commutator expands to negligible coefficients only (a
    commuting pair) has no entry, and no key has i = j. The pairs (i, j) and (j, i) are
    expanded separately and agree up to rounding. The dict's order carries no meaning.

    The table is therefore the whole commutator only for bases in which every
    commutator has a single component, such as the Pauli and clock-and-shift bases. In
    the Gell-Mann basis of su(3), ``[i lambda_4, i lambda_5] = -i lambda_3 -
    sqrt(3) i lambda_8`` keeps only the lambda_3 part. ``zolva.tensors.structure_constants``
    gives every component, with a cut-off relative to the norms of the matrices.

    A coefficient is negligible when both its real and its imaginary part are at most
    1e-8 in absolute value (an absolute line: a basis scaled down far enough loses its
    entries). For ``gen_gellmann(d)``, where G = i lambda and
    ``[lambda_a, lambda_b] = 2i f_abc lambda_c``, an entry (a, b) -> (c, v) gives the
    textbook ``f_abc = -v/2``, once a, b, c are mapped to textbook labels (see
    ``gen_gellmann``).

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> pauli = [np.array([[0, 1], [1, 0]], complex),
    ...          np.array([[0, -1j], [1j, 0]]),
    ...          np.array([[1, 0], [0, -1]], complex)]
    >>> table = zolva.get_structure_constants(pauli)
    >>> for key in sorted(table):
    ...     k, c = table[key]
    ...     print(key, "->", k, np.round(c, 12) + 0)
    (0, 1) -> 2 2j
    (0, 2) -> 1 -2j
    (1, 0) -> 2 -2j
    (1, 2) -> 0 2j
    (2, 0) -> 1 2j
    (2, 1) -> 0 -2j
    >>> g = zolva.gen_gellmann(3)
    >>> k, c = zolva.get_structure_constants(g)[6, 2]
    >>> print(k, np.round(c, 12) + 0)
    0 (-1+0j)
    >>> print(np.allclose(g[6] @ g[2] - g[2] @ g[6], -g[0] - np.sqrt(3) * g[4]))
    True
    """

def get_d_coefficients(basis: Basis) -> DCoefficients:
    """d-coefficients of a basis from its anticommutators: {(i, j, k): v}.

    Parameters
    ----------
    basis : list or tuple of numpy.ndarray, or numpy.ndarray
        The n matrices B_0, ..., B_(n-1), each a complex128 array of shape ``(d, d)``, in
        C (row-major) order; or one complex128 array of shape ``(n, d, d)``.

    Returns
    -------
    dict
        ``{(i, j, k): v}`` with int indices and a complex value v: half the coefficient
        of B_k in the expansion of ``{B_i, B_j}`` (less I/d when i = j), for every such
        coefficient that is not negligible.

    Raises
    ------
    TypeError
        If `basis` is not a sequence, or an item is not a 2-D complex128 NumPy array.
    InternalError
        If the basis is empty, its matrices differ in shape or are not square, a matrix
        is stored in column-major (Fortran) order, an entry is NaN or infinite, or the
        least-squares solver fails.
    MemoryError
        If the work does not fit in memory.
    KeyboardInterrupt
        On Ctrl-C during a long computation.

    Notes
    -----
    For every ordered pair (i, j), i = j included, the anticommutator
    ``B_i B_j + B_j B_i`` is formed; when i = j the matrix ``I/d`` is subtracted from it.
    The result is expanded in the basis by complex least squares (the minimum-norm
    solution), and **every** coefficient x_k that is not negligible is stored, halved,
    as ``(i, j, k) -> x_k / 2``. Negligible means both parts at most 1e-8 in absolute
    value, tested before halving. The pairs (i, j) and (j, i) are expanded separately
    and agree up to rounding. The dict's order carries no meaning.

    For a traceless basis (both generator sets of su(d)) the identity is orthogonal to
    the span, so the least squares drop the identity part of every anticommutator and
    the subtraction of I/d changes nothing beyond rounding; for the Pauli matrices the
    table is empty. For ``gen_gellmann(d)``, where G = i lambda and
    ``{lambda_a, lambda_b} = (4/d) delta_ab I + 2 d_abc lambda_c``, an entry
    (a, b, c) -> v gives the textbook ``d_abc = -i v``, once a, b, c are mapped to
    textbook labels (see ``gen_gellmann``). ``zolva.tensors.anticommutator_constants``
    gives the identity part as well, with a cut-off relative to the norms.

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> p0 = np.diag([1, 0]).astype(complex)
    >>> p1 = np.diag([0, 1]).astype(complex)
    >>> for key, v in sorted(zolva.get_d_coefficients([p0, p1]).items()):
    ...     print(key, v)
    (0, 0, 0) (0.75+0j)
    (0, 0, 1) (-0.25+0j)
    (1, 1, 0) (-0.25+0j)
    (1, 1, 1) (0.75+0j)
    >>> table = zolva.get_d_coefficients(zolva.gen_gellmann(3))
    >>> v = table[3, 3, 4]
    >>> print(round((-1j * v).real, 12))
    0.57735026919
    """

def su_commutator(
    l_a: ComplexMatrix,
    l_b: ComplexMatrix,
    f_ijk: PairTable,
    basis: Basis,
) -> ComplexMatrix:
    """The commutator [A, B] as a matrix, from coefficients and structure constants.

    Parameters
    ----------
    l_a, l_b : numpy.ndarray
        The coefficients a_i of A and b_j of B: 2-D complex128 arrays of any shape,
        element p in C (row-major) order being the coefficient of generator p. A column
        of shape ``(n, 1)`` is the usual form.
    f_ijk : dict
        A table ``{(i, j): (k, c)}`` as returned by ``get_structure_constants`` (a dict
        or dict subclass; c may also be a float or an int).
    basis : list or tuple of numpy.ndarray, or numpy.ndarray
        The generators, as for ``get_structure_constants``.

    Returns
    -------
    numpy.ndarray
        complex128 of shape ``(d, d)``, d the number of rows of ``basis[0]``:
        ``sum over (i, j) of a_i b_j c B_k`` for the table entries (i, j) -> (k, c).

    Raises
    ------
    TypeError
        If `l_a`, `l_b` or an item of `basis` is not a 2-D complex128 NumPy array,
        `basis` is not a sequence, or `f_ijk` is not a dict of the pair form.
    ValueError
        If a key or value of `f_ijk` is a tuple of the wrong length.
    OverflowError
        If an index in `f_ijk` is negative or at least 2**64.
    InternalError
        If `basis` is empty, a used entry names a generator k beyond it, or a used
        generator has a shape that does not fit the result.

    Notes
    -----
    No matrix is multiplied: each pair (i, j) of positions in `l_a` and `l_b` is looked
    up in the table, and the term ``t = (a_i b_j) c`` adds ``t B_k`` to the result unless
    its modulus is at most 1e-8. With the table of ``get_structure_constants(basis)``
    this is ``[A, B]`` for A = sum_i a_i B_i and B = sum_j b_j B_j whenever every
    commutator of the basis has a single component (see ``get_structure_constants``).
    Entries whose i or j is not a position in `l_a` or `l_b` are never used.

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> basis = zolva.gen_sylvester(3)
    >>> table = zolva.get_structure_constants(basis)
    >>> a = np.zeros((8, 1), complex); a[0] = 1
    >>> b = np.zeros((8, 1), complex); b[1] = 1
    >>> commutator = zolva.su_commutator(a, b, table, basis)
    >>> x, z = basis[0], basis[1]
    >>> print(commutator.shape, np.allclose(commutator, x @ z - z @ x))
    (3, 3) True
    """

def cross(l_a: ComplexMatrix, l_b: ComplexMatrix, f_ijk: PairTable) -> ComplexMatrix:
    """The coefficients of the commutator [A, B], from structure constants.

    Parameters
    ----------
    l_a, l_b : numpy.ndarray
        The coefficients a_i of A and b_j of B: 2-D complex128 arrays of any shape,
        element p in C (row-major) order being the coefficient of generator p. Give
        `l_a` as a column of shape ``(n, 1)``: the result takes its shape.
    f_ijk : dict
        A table ``{(i, j): (k, c)}`` as returned by ``get_structure_constants`` (a dict
        or dict subclass; c may also be a float or an int).

    Returns
    -------
    numpy.ndarray
        complex128 of the shape of `l_a`, with coefficient k at row k, column 0, and
        zeros in every other column: ``sum over (i, j) of c a_i b_j`` for the table
        entries (i, j) -> (k, c).

    Raises
    ------
    TypeError
        If `l_a` or `l_b` is not a 2-D complex128 NumPy array, or `f_ijk` is not a dict
        of the pair form.
    ValueError
        If a key or value of `f_ijk` is a tuple of the wrong length.
    OverflowError
        If an index in `f_ijk` is negative or at least 2**64.

    Notes
    -----
    The operation only reads the table: every entry (i, j) -> (k, c) with i a position
    in `l_a`, j a position in `l_b` and k less than the number of rows of `l_a` adds
    ``(c a_i) b_j`` to row k, with no threshold; other entries are ignored. With the
    table of ``get_structure_constants`` the result holds the coefficients of [A, B] for
    A = sum_i a_i B_i and B = sum_j b_j B_j whenever every commutator of the basis has a
    single component (see ``get_structure_constants``). Given `l_a` as a row of shape
    ``(1, n)``, only coefficient 0 fits.

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> basis = zolva.gen_sylvester(3)
    >>> table = zolva.get_structure_constants(basis)
    >>> a = np.zeros((8, 1), complex); a[0] = 1
    >>> b = np.zeros((8, 1), complex); b[1] = 1
    >>> print(np.round(zolva.cross(a, b, table).ravel(), 6))
    [0. +0.j       0. +0.j       1.5-0.866025j 0. +0.j       0. +0.j
     0. +0.j       0. +0.j       0. +0.j      ]
    >>> x, z, xz = basis[0], basis[1], basis[2]
    >>> print(np.allclose(x @ z - z @ x, (1.5 - 0.75**0.5 * 1j) * xz))
    True
    """

def dot(l_a: ComplexMatrix, l_b: ComplexMatrix, f_ijk: TripleTable) -> ComplexMatrix:
    """The coefficients of the symmetric product of A and B, from d-coefficients.

    Parameters
    ----------
    l_a, l_b : numpy.ndarray
        The coefficients a_i of A and b_j of B: 2-D complex128 arrays of any shape,
        element p in C (row-major) order being the coefficient of generator p. Give
        `l_a` as a column of shape ``(n, 1)``: the result takes its shape.
    f_ijk : dict
        A table ``{(i, j, k): v}`` as returned by ``get_d_coefficients`` (a dict or dict
        subclass; v may also be a float or an int).

    Returns
    -------
    numpy.ndarray
        complex128 of the shape of `l_a`, with coefficient k at row k, column 0, and
        zeros in every other column: ``sum over (i, j) of v_ijk a_i b_j``.

    Raises
    ------
    TypeError
        If `l_a` or `l_b` is not a 2-D complex128 NumPy array, or `f_ijk` is not a dict
        of the triple form.
    ValueError
        If a key of `f_ijk` is a tuple of the wrong length (a table of
        ``get_structure_constants`` passed by mistake).
    OverflowError
        If an index in `f_ijk` is negative or at least 2**64.
    KeyboardInterrupt
        On Ctrl-C during a long computation.

    Notes
    -----
    For every position i of `l_a`, j of `l_b` and row k of `l_a`, the value v_ijk is
    looked up under the orderings (i, j, k), (i, k, j), (j, i, k), (j, k, i), (k, i, j),
    (k, j, i), in this order; the first one present in the table is used, and
    ``(v a_i) b_j`` is added to row k with no threshold. With the table of
    ``get_d_coefficients(basis)`` this is the basis part of ``{A, B} / 2`` for
    A = sum_i a_i B_i and B = sum_j b_j B_j whenever that table is symmetric under
    permutations of (i, j, k), as for ``gen_gellmann``; for a basis such as
    ``gen_sylvester(3)`` it is not, and a value stored under another ordering enters
    where the true coefficient is 0. ``zolva.tensors.anticommutator_constants`` gives
    the exact tensor for any basis.

    Examples
    --------
    >>> import numpy as np
    >>> import zolva
    >>> g = zolva.gen_gellmann(3)
    >>> table = zolva.get_d_coefficients(g)
    >>> e = np.zeros((8, 1), complex); e[3] = 1
    >>> print(np.round(zolva.dot(e, e, table).ravel(), 6))
    [0.+0.j      0.+0.j      0.+0.j      0.+0.j      0.+0.57735j 0.+0.j
     0.+0.j      0.+0.j     ]
    >>> half = (g[3] @ g[3] + g[3] @ g[3]) / 2
    >>> print(np.allclose(half + 2 / 3 * np.eye(3), 1j / np.sqrt(3) * g[4]))
    True
    """
