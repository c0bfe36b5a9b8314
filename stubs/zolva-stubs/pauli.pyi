"""Pauli words on any number of qubits, as bits, without matrices.

A set of m words on n qubits is a sequence of m str of one length n >= 1 over 'IXYZ'
(character q is the factor on qubit q; qubit 0 is the leftmost, first Kronecker factor,
as in ``zolva.tensors.pauli_words``), or an integer array-like of shape (m, n) of codes
0, 1, 2, 3 for I, X, Y, Z. One word (a str, or shape (n,)) is a set of one. Words carry
no sign or phase: each is the Hermitian matrix of its factors. Inside, a word is 2n bits
(an x and a z mask), so n is limited by memory only. Functions that return words return
a uint8 array of shape (m, n) of codes.

- labels, codes: the words as str, or as codes.
- matrices: the (m, 2**n, 2**n) matrices, as ``tensors.pauli_words`` writes them.
- multiply, commutes: row by row (or the commutation matrix of one set).
- structure_constants, anticommutator_constants: exact, sparse by default.
- lie_closure: the dynamical Lie algebra the words generate, as words.
- expand: the Pauli decomposition of matrices by a fast transform.

Qiskit writes qubit 0 rightmost in its labels; here it is leftmost.
"""

from typing import Literal, SupportsIndex, TypeAlias, Union, overload

import numpy as np
import numpy.typing as npt

# One word (a str, or codes of shape (n,)) or a set of them: a sequence of str of one
# length, or integer codes of shape (m, n).
Words: TypeAlias = Union[str, npt.ArrayLike]
CodeArray: TypeAlias = npt.NDArray[np.uint8]
ComplexArray: TypeAlias = npt.NDArray[np.complex128]
BoolArray: TypeAlias = npt.NDArray[np.bool_]
IndexArray: TypeAlias = npt.NDArray[np.int64]
# The sparse form of a tensor: (index (nnz, rank) int64, value (nnz,) complex128).
SparseTensor: TypeAlias = tuple[IndexArray, ComplexArray]
Rows: TypeAlias = Union[None, tuple[SupportsIndex, SupportsIndex], range, slice]

__all__: list[str]

def labels(words: Words) -> list[str]:
    """The words as str over 'IXYZ'.

    Parameters
    ----------
    words : str, sequence of str or array_like of int
        One word or a set of m words (see the module's documentation).

    Returns
    -------
    list of str
        m labels of length n, qubit 0 first.

    Raises
    ------
    TypeError
        If `words` is neither str nor integer codes.
    ValueError
        If a word is bad: the message names the first one and what is wrong with it.

    Notes
    -----
    Qiskit writes qubit 0 rightmost in its labels; here it is leftmost, as in
    ``tensors.pauli_words``: reverse a label to pass between the two.

    Examples
    --------
    >>> from zolva import pauli
    >>> pauli.labels([[1, 0, 3], [2, 2, 0]])
    ['XIZ', 'YYI']
    """

def codes(words: Words) -> CodeArray:
    """The words as codes 0, 1, 2, 3 for I, X, Y, Z.

    Parameters
    ----------
    words : str, sequence of str or array_like of int
        One word or a set of m words.

    Returns
    -------
    numpy.ndarray
        uint8 of shape ``(m, n)``; one word gives shape ``(1, n)``.

    Raises
    ------
    TypeError
        If `words` is neither str nor integer codes.
    ValueError
        If a word is bad: the message names the first one and what is wrong with it.

    Notes
    -----
    Code 1 is x alone, 3 is z alone and 2 both, with Y = i X Z on its qubit.

    Examples
    --------
    >>> from zolva import pauli
    >>> print(pauli.codes(['XIZ', 'YYI']))
    [[1 0 3]
     [2 2 0]]
    """

def matrices(words: Words) -> ComplexArray:
    """The matrices of words.

    Parameters
    ----------
    words : str, sequence of str or array_like of int
        One word or a set of m words on n qubits.

    Returns
    -------
    numpy.ndarray
        complex128 of shape ``(m, 2**n, 2**n)``, equal bit for bit to the rows of
        ``tensors.pauli_words(n)`` of the same words.

    Raises
    ------
    TypeError
        If `words` is neither str nor integer codes.
    ValueError
        If a word is bad.
    MemoryError
        If the matrices cannot fit in memory; the message says how many bytes they need.

    Notes
    -----
    Qubit 0 is the first Kronecker factor: the word 'XY' is ``numpy.kron(X, Y)``. Each
    matrix has one non-zero entry per row, and only those are written.

    Examples
    --------
    >>> import numpy as np
    >>> from zolva import pauli, tensors
    >>> m = pauli.matrices(['XY', 'ZI'])
    >>> m.shape
    (2, 4, 4)
    >>> print(np.array_equal(m[0], tensors.pauli_words(2)[5]))
    True
    """

def multiply(a: Words, b: Words) -> tuple[ComplexArray, CodeArray]:
    """Products of words row by row: P_a P_b = phase * P_c.

    Parameters
    ----------
    a, b : str, sequence of str or array_like of int
        Two sets of one number m of words on one number of qubits, or either of them a
        single word, which is paired with every word of the other.

    Returns
    -------
    phase : numpy.ndarray
        complex128 of shape ``(m,)``, each exactly one of 1, 1j, -1, -1j.
    words : numpy.ndarray
        uint8 of shape ``(m, n)``: the codes of the words c.

    Raises
    ------
    TypeError
        If `a` or `b` is neither str nor integer codes.
    ValueError
        If a word is bad, or the sets differ in their number of qubits or (neither being
        a single word) of words.

    Notes
    -----
    With P = i**(x.z) X**x Z**z on each qubit, the product is the word of x_a ^ x_b and
    z_a ^ z_b, its phase from popcounts of the masks; no matrix is formed.

    Examples
    --------
    >>> from zolva import pauli
    >>> phase, words = pauli.multiply(['XX', 'ZY'], 'YI')
    >>> print(phase)
    [0.+1.j 0.-1.j]
    >>> pauli.labels(words)
    ['ZX', 'XY']
    """

def commutes(a: Words, b: Words | None = ...) -> BoolArray:
    """Whether words commute: row by row, or every pair of one set.

    Parameters
    ----------
    a : str, sequence of str or array_like of int
        A set of words (or one word).
    b : str, sequence of str or array_like of int, optional
        A second set, paired with `a` row by row as in ``multiply``. Without it, the
        commutation matrix of `a`.

    Returns
    -------
    numpy.ndarray
        bool: shape ``(m,)`` for two sets, ``(m, m)`` for one.

    Raises
    ------
    TypeError
        If `a` or `b` is neither str nor integer codes.
    ValueError
        If a word is bad, or the sets cannot be paired.

    Notes
    -----
    Two words commute iff they differ, both non-identity, on an even number of qubits:
    the parity of ``popcount(x_a & z_b ^ z_a & x_b)``.

    Examples
    --------
    >>> from zolva import pauli
    >>> print(pauli.commutes(['XX', 'XI'], 'ZZ'))
    [ True False]
    >>> print(pauli.commutes(['XX', 'ZZ', 'XI']).astype(int))
    [[1 1 1]
     [1 1 0]
     [1 0 1]]
    """

@overload
def structure_constants(
    words: Words,
    *,
    sparse: Literal[True] = ...,
    rows: Rows = ...,
    check_closure: bool = ...,
) -> SparseTensor:
    """Structure constants C of words: [P_i, P_j] = sum_k C[i, j, k] P_k.

    Parameters
    ----------
    words : sequence of str or array_like of int
        m distinct words on n qubits (the identity allowed).
    sparse : bool, optional
        Return ``(index, value)`` instead of a dense array. Default True: a dense
        ``(m, m, m)`` tensor grows as m**3.
    rows : None, (start, stop), range or slice, optional
        Compute only the rows i in [start, stop), with 0 <= start <= stop <= m and step
        1. Default None: all rows. The blocks of any split, put together, equal the
        whole result bit for bit.
    check_closure : bool, optional
        Raise ValueError when a product is a word outside the set. Default True; with
        False that component is left out.

    Returns
    -------
    C : tuple of numpy.ndarray or numpy.ndarray
        Sparse: ``(index, value)``, index an int64 array of shape ``(nnz, 3)`` of
        (i, j, k), value the complex128 entries, each 2j or -2j. Dense: complex128 of
        shape ``(stop - start, m, m)``.

    Raises
    ------
    TypeError
        If an option has the wrong type, or `words` is neither str nor integer codes.
    ValueError
        If a word is bad or repeats an earlier one (the message names both); if a
        product leaves the set and `check_closure` is True (it names the pair); if
        `rows` is out of range.
    MemoryError
        If the result cannot fit in memory.
    KeyboardInterrupt
        On Ctrl-C during a long computation.

    Notes
    -----
    Anticommuting words have [P_i, P_j] = 2 P_i P_j = +-2i P_k with P_k their product
    word; commuting ones have no entry.

    The forms, shapes and index orders are those of ``zolva.tensors`` for
    ``pauli.matrices(words)``; the values are exact, as the products give them. The
    sparse form holds the entries that are not 0, indices global (also with `rows`), in
    lexicographic order. The GIL is released while the pairs are computed.

    Examples
    --------
    >>> from zolva import pauli
    >>> index, value = pauli.structure_constants(['X', 'Y', 'Z'])
    >>> print(index.tolist())
    [[0, 1, 2], [0, 2, 1], [1, 0, 2], [1, 2, 0], [2, 0, 1], [2, 1, 0]]
    >>> print(value.imag)
    [ 2. -2. -2.  2.  2. -2.]
    """
@overload
def structure_constants(
    words: Words,
    *,
    sparse: Literal[False],
    rows: Rows = ...,
    check_closure: bool = ...,
) -> ComplexArray: ...
@overload
def structure_constants(
    words: Words,
    *,
    sparse: bool = ...,
    rows: Rows = ...,
    check_closure: bool = ...,
) -> SparseTensor | ComplexArray: ...

@overload
def anticommutator_constants(
    words: Words,
    *,
    sparse: Literal[True] = ...,
    rows: Rows = ...,
    check_closure: bool = ...,
) -> tuple[SparseTensor, SparseTensor]:
    """Anticommutator constants (A, t) of words:
    {P_i, P_j} = t[i, j] I + sum_k A[i, j, k] P_k.

    Parameters
    ----------
    words : sequence of str or array_like of int
        m distinct words on n qubits (the identity allowed).
    sparse : bool, optional
        Return ``(index, value)`` instead of a dense array. Default True: a dense
        ``(m, m, m)`` tensor grows as m**3.
    rows : None, (start, stop), range or slice, optional
        Compute only the rows i in [start, stop), with 0 <= start <= stop <= m and step
        1. Default None: all rows. The blocks of any split, put together, equal the
        whole result bit for bit.
    check_closure : bool, optional
        Raise ValueError when a product is a word outside the set. Default True; with
        False that component is left out.

    Returns
    -------
    A : tuple of numpy.ndarray or numpy.ndarray
        The part in the set. Sparse: ``(index, value)``, index an int64 array of shape
        ``(nnz, 3)``, each value 2 or -2. Dense: complex128 of shape
        ``(stop - start, m, m)``.
    t : tuple of numpy.ndarray or numpy.ndarray
        The part on the identity I. Sparse: ``(index, value)``, index an int64 array of
        shape ``(nnz, 2)``. Dense: complex128 of shape ``(stop - start, m)``.

    Raises
    ------
    TypeError
        If an option has the wrong type, or `words` is neither str nor integer codes.
    ValueError
        If a word is bad or repeats an earlier one (the message names both); if a
        product leaves the set and `check_closure` is True (it names the pair); if
        `rows` is out of range.
    MemoryError
        If the result cannot fit in memory.
    KeyboardInterrupt
        On Ctrl-C during a long computation.

    Notes
    -----
    Commuting words have {P_i, P_j} = 2 P_i P_j = +-2 P_k; a word with itself gives
    2 I, which is t[i, i] = 2, unless the identity word is in the set: then t is zero
    and A carries it, as in ``zolva.tensors``.

    The forms, shapes and index orders are those of ``zolva.tensors`` for
    ``pauli.matrices(words)``; the values are exact, as the products give them. The
    sparse form holds the entries that are not 0, indices global (also with `rows`), in
    lexicographic order. The GIL is released while the pairs are computed.

    Examples
    --------
    >>> from zolva import pauli
    >>> (index, value), (t_index, t_value) = pauli.anticommutator_constants(
    ...     ['XX', 'YY', 'ZZ'])
    >>> print(index.tolist(), value.real)
    [[0, 1, 2], [0, 2, 1], [1, 0, 2], [1, 2, 0], [2, 0, 1], [2, 1, 0]] [-2. -2. -2. -2. -2. -2.]
    >>> print(t_index.tolist(), t_value.real)
    [[0, 0], [1, 1], [2, 2]] [2. 2. 2.]
    """
@overload
def anticommutator_constants(
    words: Words,
    *,
    sparse: Literal[False],
    rows: Rows = ...,
    check_closure: bool = ...,
) -> tuple[ComplexArray, ComplexArray]: ...
@overload
def anticommutator_constants(
    words: Words,
    *,
    sparse: bool = ...,
    rows: Rows = ...,
    check_closure: bool = ...,
) -> tuple[SparseTensor, SparseTensor] | tuple[ComplexArray, ComplexArray]: ...

def lie_closure(words: Words, *, max_dim: SupportsIndex | None = ...) -> CodeArray:
    """The dynamical Lie algebra of words: the smallest set of words that holds every given
    non-identity word and is closed under commutators.

    Parameters
    ----------
    words : str, sequence of str or array_like of int
        The generators; repeats and the identity are ignored.
    max_dim : int or None, optional
        Raise ValueError once the closure would hold more words. Default None: no limit.

    Returns
    -------
    numpy.ndarray
        uint8 of shape ``(dim, n)``: the words, in the order of ``tensors.pauli_words(n)``
        (lexicographic over I < X < Y < Z, qubit 0 most significant).

    Raises
    ------
    TypeError
        If `words` is neither str nor integer codes, or `max_dim` is not an integer.
    ValueError
        If a word is bad, `max_dim` is negative, or the closure exceeds `max_dim`.
    MemoryError
        If the closure cannot fit in memory.
    KeyboardInterrupt
        On Ctrl-C during a long computation.

    Notes
    -----
    The commutator of two Pauli words is 0 or +-2i times their product word, so the algebra
    is spanned by words, found exactly on the bits: breadth first, each word found is
    multiplied by every generator it anticommutes with. The GIL is released meanwhile.

    Examples
    --------
    >>> from zolva import pauli
    >>> n = 4
    >>> ising = [('I' * i + 'ZZ').ljust(n, 'I') for i in range(n - 1)]
    >>> ising += [('I' * i + 'X').ljust(n, 'I') for i in range(n)]
    >>> len(pauli.lie_closure(ising)) == n * (2 * n - 1)
    True
    >>> pauli.labels(pauli.lie_closure(['XI', 'ZZ']))
    ['XI', 'YZ', 'ZZ']
    """

def expand(matrices: npt.ArrayLike) -> ComplexArray:
    """The Pauli decomposition of matrices: M = sum_w c[w] P_w over all 4**n words.

    Parameters
    ----------
    matrices : array_like
        Shape ``(..., 2**n, 2**n)``: anything ``numpy.asarray(matrices,
        dtype=complex128)`` turns into square matrices whose side is a power of 2.

    Returns
    -------
    numpy.ndarray
        complex128 of shape ``(..., 4**n)``: c[w] = tr(P_w M) / 2**n. The index of a word
        is ``sum_q code_q * 4**(n-1-q)``, the identity first, so ``c[..., 1:]`` lines up
        with ``tensors.pauli_words(n)``.

    Raises
    ------
    ValueError
        If the matrices are not square or their side is not a power of 2.
    TypeError
        As NumPy raises it for an argument it cannot convert.
    KeyboardInterrupt
        On Ctrl-C during a long computation.

    Notes
    -----
    A fast transform: one 2 x 2 butterfly per qubit over the entries, O(n 4**n) per
    matrix; no word matrix is formed. Non-finite entries spread to the coefficients they
    touch. The GIL is released meanwhile.

    Examples
    --------
    >>> import numpy as np
    >>> from zolva import pauli
    >>> c = pauli.expand([[1, 2], [0, 3]])
    >>> print(c)
    [ 2.+0.j  1.+0.j  0.+1.j -1.+0.j]
    >>> h = pauli.matrices('ZZ')[0] + 0.5 * pauli.matrices('XI')[0]
    >>> c = pauli.expand(h)
    >>> print([(pauli.labels(np.unravel_index(w, (4, 4)))[0], float(c[w].real))
    ...        for w in np.flatnonzero(c)])
    [('XI', 0.5), ('ZZ', 1.0)]
    """
