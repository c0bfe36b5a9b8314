// The docstrings of zolva.pauli (numpydoc), each headed by its signature line for
// inspect.signature. stubs/zolva-stubs/pauli.pyi carries the same texts.
#pragma once

namespace zolva::binding::pauli_docs {

// A module has no call signature, so this text starts with its summary line. In a raw literal the
// first closing parenthesis followed by a double quote ends the string, so the text must not
// contain that pair. The shape rules depend on d: [[1, 0], [2, 1]] is two words for d = 2, XI and
// YX, but a single word for d = 3, with a = (1, 0) and b = (2, 1). An example moved from one case
// to the other therefore changes its meaning, not just its values.
inline constexpr char pauli_module[] = R"(Pauli words on any number of qubits, as bits, without matrices.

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

Every function takes a keyword-only ``d`` (default 2, the qubit words above). With
d = 3 ... 256 the words are generalized Pauli (Weyl) words on n qudits of d levels,
W(a, b) = D(a_0, b_0) (x) ... (x) D(a_{n-1}, b_{n-1}), D the operators of
``zolva.tensors.weyl(d)`` (its 'symmetric' phase), qudit 0 the first Kronecker factor.
A set of m of them is an integer array-like of shape (m, 2, n): row 0 holds a, row 1
holds b, any integers, reduced mod d; shape (2, n) is a set of one. Inside, an exponent
is one byte. Functions that return words then return an int64 array of shape (m, 2, n)
with entries 0 ... d-1; ``labels`` exists for d = 2 only.
)";

// CPython splits a builtin's docstring at the line of two dashes: what stands before it becomes
// __text_signature__, which inspect.signature parses as Python, and the rest becomes __doc__. This
// works only if the text begins with the function's own name and an opening parenthesis, and if an
// empty line follows the dashes. So no newline may come after the opening of the literal, and the
// first line must remain valid Python. In the example the codes 1, 0, 3 are read left to right as
// X, I, Z, with qubit 0 first.
inline constexpr char labels[] = R"(labels(words, *, d=2)
--

The words as str over 'IXYZ'.

Parameters
----------
words : str, sequence of str or array_like of int
    One word or a set of m words (see the module's documentation).
d : int, optional
    Levels per site: 2 (default, qubit words) ... 256 (qudit words, integer exponents
    of shape (m, 2, n); see the module's documentation).

Returns
-------
list of str
    m labels of length n, qubit 0 first.

Raises
------
TypeError
    If `words` is neither str nor integer codes, or `d` is not an integer.
ValueError
    If a word is bad: the message names the first one and what is wrong with it; if
    `d` is out of range or not 2 (qudit words have no labels).

Notes
-----
Qiskit writes qubit 0 rightmost in its labels; here it is leftmost, as in
``tensors.pauli_words``: reverse a label to pass between the two.

Examples
--------
>>> from zolva import pauli
>>> pauli.labels([[1, 0, 3], [2, 2, 0]])
['XIZ', 'YYI']
)";

// Y = i X Z holds as matrices: X Z is [[0, -1], [1, 0]], and i times that is [[0, -i], [i, 0]]. In
// the qudit example the array of shape (2, 2) is one word on two qudits: a = (4, -1) becomes (1,
// 2) and b = (3, 5) becomes (0, 2) mod 3. The reduction gives a result from 0 to d-1, so -1 turns
// into 2, whereas the % of C++ would leave -1. The printed result has three levels of brackets
// because the single word still gets a leading axis of length 1.
inline constexpr char codes[] = R"(codes(words, *, d=2)
--

The words as codes 0, 1, 2, 3 for I, X, Y, Z.

Parameters
----------
words : str, sequence of str or array_like of int
    One word or a set of m words.
d : int, optional
    Levels per site: 2 (default, qubit words) ... 256 (qudit words, integer exponents
    of shape (m, 2, n); see the module's documentation).

Returns
-------
numpy.ndarray
    uint8 of shape ``(m, n)``; one word gives shape ``(1, n)``. For d >= 3: the
    exponents reduced mod d, int64 of shape ``(m, 2, n)``.

Raises
------
TypeError
    If `words` is neither str nor integer codes (for d >= 3: not integers), or `d`
    is not an integer.
ValueError
    If a word is bad: the message names the first one and what is wrong with it; if
    `d` is out of range or the shape does not suit it.

Notes
-----
Code 1 is x alone, 3 is z alone and 2 both, with Y = i X Z on its qubit.

Examples
--------
>>> from zolva import pauli
>>> print(pauli.codes(['XIZ', 'YYI']))
[[1 0 3]
 [2 2 0]]
>>> print(pauli.codes([[4, -1], [3, 5]], d=3))
[[[1 2]
  [0 2]]]
)";

// The indices in the examples follow from the word order. XY has codes 1 and 2, so its place among
// all words is 1 * 4 + 2 = 6; tensors.pauli_words leaves out the identity, hence row 5. For d = 3
// the factors are read down the columns of [[1, 0], [2, 1]]: qudit 0 has (a, b) = (1, 2) and qudit
// 1 has (0, 1), which are entries 5 and 1 of weyl(3). That comparison uses allclose because
// np.kron multiplies rounded phases. As to size, one word on 10 qubits takes 4**10 entries of 16
// bytes, or 16 MiB.
inline constexpr char matrices[] = R"(matrices(words, *, d=2)
--

The matrices of words.

Parameters
----------
words : str, sequence of str or array_like of int
    One word or a set of m words on n qubits.
d : int, optional
    Levels per site: 2 (default, qubit words) ... 256 (qudit words, integer exponents
    of shape (m, 2, n); see the module's documentation).

Returns
-------
numpy.ndarray
    complex128 of shape ``(m, 2**n, 2**n)``, equal bit for bit to the rows of
    ``tensors.pauli_words(n)`` of the same words. For d >= 3: shape
    ``(m, d**n, d**n)``, the Kronecker products of the operators of
    ``tensors.weyl(d)``, equal to them to rounding.

Raises
------
TypeError
    If `words` is neither str nor integer codes, or `d` is not an integer.
ValueError
    If a word or `d` is bad.
MemoryError
    If the matrices cannot fit in memory; the message says how many bytes they need.

Notes
-----
Qubit 0 is the first Kronecker factor: the word 'XY' is ``numpy.kron(X, Y)``. Each
matrix has one non-zero entry per row, and only those are written. A qudit word's
entry in column c is tau**(a.b) omega**(b.c) (tau = -exp(i pi/d), omega = tau**2), at
the row whose digit q is c_q + a_q mod d; its phase is one root of unity, not a
product of rounded ones.

Examples
--------
>>> import numpy as np
>>> from zolva import pauli, tensors
>>> m = pauli.matrices(['XY', 'ZI'])
>>> m.shape
(2, 4, 4)
>>> print(np.array_equal(m[0], tensors.pauli_words(2)[5]))
True
>>> w = tensors.weyl(3)
>>> m = pauli.matrices([[1, 0], [2, 1]], d=3)
>>> print(m.shape, np.allclose(m[0], np.kron(w[1 * 3 + 2], w[0 * 3 + 1])))
(1, 9, 9) True
)";

// Tracing the first example: XX times YI is (X Y)(X I) = i Z X, and ZY times YI is (Z Y)(Y I) = -i
// X Y. In the qudit example a = 1, b = 0, a' = 0, b' = 1, so k = 0 + 0 + 0 - 1 = -1, and tau**-1
// is exp(2 pi i/3) for d = 3. The wrap-around matters for even d: with d = 4, W(2, 1) W(2, 0) has
// a'' = 0 and k = 2 + 0 + 4 - 0 = 6, while an unreduced a'' = 4 would give k = 2, off by tau**4 =
// -1.
inline constexpr char multiply[] = R"(multiply(a, b, *, d=2)
--

Products of words row by row: P_a P_b = phase * P_c.

Parameters
----------
a, b : str, sequence of str or array_like of int
    Two sets of one number m of words on one number of qubits, or either of them a
    single word, which is paired with every word of the other.
d : int, optional
    Levels per site: 2 (default, qubit words) ... 256 (qudit words, integer exponents
    of shape (m, 2, n); see the module's documentation).

Returns
-------
phase : numpy.ndarray
    complex128 of shape ``(m,)``, each exactly one of 1, 1j, -1, -1j. For d >= 3: a
    power of tau = -exp(i pi/d), within 1e-15 of its exact value.
words : numpy.ndarray
    uint8 of shape ``(m, n)``: the codes of the words c. For d >= 3: int64 of shape
    ``(m, 2, n)``, the exponents of c.

Raises
------
TypeError
    If `a` or `b` is neither str nor integer codes, or `d` is not an integer.
ValueError
    If a word is bad, or the sets differ in their number of qubits or (neither being
    a single word) of words.

Notes
-----
With P = i**(x.z) X**x Z**z on each qubit, the product is the word of x_a ^ x_b and
z_a ^ z_b, its phase from popcounts of the masks; no matrix is formed.

On qudits, W(a, b) W(a', b') = tau**k W(a + a', b + b') with, per qudit and exponents
reduced mod d, k = a b + a' b' + 2 b a' - a'' b'' (a'' = a + a' mod d, likewise b''),
summed exactly and reduced mod 2d before one complex exponential. Reducing a'' and
b'' is what gives even d its sign at wrap-around (tau**d = -1).

Examples
--------
>>> import numpy as np
>>> from zolva import pauli
>>> phase, words = pauli.multiply(['XX', 'ZY'], 'YI')
>>> print(phase)
[0.+1.j 0.-1.j]
>>> pauli.labels(words)
['ZX', 'XY']
>>> phase, words = pauli.multiply([[1], [0]], [[0], [1]], d=3)  # X Z = tau**-1 D(1, 1)
>>> print(np.round(phase, 6), words.tolist())
[-0.5+0.866025j] [[[1], [1]]]
)";

// In the mask formula & binds tighter than ^, so the two products are formed first and then
// combined. On one qubit X against Z gives 1, Y against X gives 1, and Y against Y gives 1 ^ 1 =
// 0. XX against ZZ thus counts 2, which is even, and they commute; XI against ZZ counts 1, and
// they do not. In the qudit example x = (1, 0) and xz2 = (1, 2) give s = 0 * 1 - 1 * 2 = -2, which
// is 1 mod 3, hence the 0 in that cell.
inline constexpr char commutes[] = R"(commutes(a, b=None, *, d=2)
--

Whether words commute: row by row, or every pair of one set.

Parameters
----------
a : str, sequence of str or array_like of int
    A set of words (or one word).
b : str, sequence of str or array_like of int, optional
    A second set, paired with `a` row by row as in ``multiply``. Without it, the
    commutation matrix of `a`.
d : int, optional
    Levels per site: 2 (default, qubit words) ... 256 (qudit words, integer exponents
    of shape (m, 2, n); see the module's documentation).

Returns
-------
numpy.ndarray
    bool: shape ``(m,)`` for two sets, ``(m, m)`` for one.

Raises
------
TypeError
    If `a` or `b` is neither str nor integer codes, or `d` is not an integer.
ValueError
    If a word is bad, or the sets cannot be paired.

Notes
-----
Two words commute iff they differ, both non-identity, on an even number of qubits:
the parity of ``popcount(x_a & z_b ^ z_a & x_b)``. Qudit words have
W(a, b) W(a', b') = omega**s W(a', b') W(a, b) with s = b.a' - a.b': they commute iff
s = 0 mod d.

Examples
--------
>>> from zolva import pauli
>>> print(pauli.commutes(['XX', 'XI'], 'ZZ'))
[ True False]
>>> print(pauli.commutes(['XX', 'ZZ', 'XI']).astype(int))
[[1 1 1]
 [1 1 0]
 [1 0 1]]
>>> x, z, xz2 = [[1], [0]], [[0], [1]], [[1], [2]]
>>> print(pauli.commutes([x, z, xz2], d=3).astype(int))
[[1 0 0]
 [0 1 0]
 [0 0 1]]
)";

// Shared by the two analyses' docstrings.
#define ZOLVA_PAULI_OPTIONS                                                                    \
    "words : sequence of str or array_like of int\n"                                           \
    "    m distinct words on n qubits (the identity allowed).\n"                               \
    "sparse : bool, optional\n"                                                                \
    "    Return ``(index, value)`` instead of a dense array. Default True: a dense\n"          \
    "    ``(m, m, m)`` tensor grows as m**3.\n"                                                \
    "rows : None, (start, stop), range or slice, optional\n"                                   \
    "    Compute only the rows i in [start, stop), with 0 <= start <= stop <= m and step\n"    \
    "    1. Default None: all rows. The blocks of any split, put together, equal the\n"        \
    "    whole result bit for bit.\n"                                                          \
    "check_closure : bool, optional\n"                                                         \
    "    Raise ValueError when a product is a word outside the set. Default True; with\n"      \
    "    False that component is left out.\n"                                                 \
    "d : int, optional\n"                                                                     \
    "    Levels per site: 2 (default, qubit words) ... 256 (qudit words, integer exponents\n" \
    "    of shape (m, 2, n); see the module's documentation).\n"

// Unlike the options block, whose heading is written by the docstring using it, this block brings
// its own heading and underline. Each literal carries its own line break, and the docstrings put a
// bare newline before and after the block, which makes the empty lines that numpydoc needs between
// sections. For the closure error, take structure_constants on ['X', 'Y']: the product word of the
// pair is Z, which is not in the set, so the default check_closure raises, while False leaves that
// entry out.
#define ZOLVA_PAULI_RAISES                                                                     \
    "Raises\n"                                                                                 \
    "------\n"                                                                                 \
    "TypeError\n"                                                                              \
    "    If an option (`d` too) has the wrong type, or `words` is neither str nor\n"         \
    "    integer codes.\n"                                                                    \
    "ValueError\n"                                                                             \
    "    If a word or `d` is bad or a word repeats an earlier one (the message names\n"      \
    "    both); if a product leaves the set and `check_closure` is True (it names the\n"     \
    "    pair); if `rows` is out of range.\n"                                                \
    "MemoryError\n"                                                                            \
    "    If the result cannot fit in memory.\n"                                                \
    "KeyboardInterrupt\n"                                                                      \
    "    On Ctrl-C during a long computation.\n"

// Global indices matter when rows are split. For the words X, Y, Z with rows=(1, 3), the sparse
// index of structure_constants starts at [1, 0, 2], so blocks can be concatenated without shifting
// i. The dense form of the same block has shape (2, 3, 3), and there row i = 1 sits at position 0,
// that is at i - start. A change to either form has to keep this difference, or this shared
// paragraph becomes wrong for both docstrings.
#define ZOLVA_PAULI_EXACT                                                                      \
    "The forms, shapes and index orders are those of ``zolva.tensors`` for\n"                  \
    "``pauli.matrices(words)``; the values are exact, as the products give them. The\n"       \
    "sparse form holds the entries that are not 0, indices global (also with `rows`), in\n"   \
    "lexicographic order. The GIL is released while the pairs are computed.\n"

// Written as ordinary literals and not as a raw one, because the preprocessor does not expand a
// macro inside a string. The space between a literal and a macro name is needed too: without it
// the name would be read as a literal suffix. In the example X Y = i Z gives 2j at (0, 1, 2), and
// X Z = -i Y gives -2j at (0, 2, 1). For qudits with d = 3, X = W(1, 0) and Z = W(0, 1) have k =
// -1 and k' = 1, so the entry is tau**-1 - tau, about 1.732j.
inline constexpr char structure_constants[] =
    "structure_constants(words, *, sparse=True, rows=None, check_closure=True, d=2)\n"
    "--\n"
    "\n"
    "Structure constants C of words: [P_i, P_j] = sum_k C[i, j, k] P_k.\n"
    "\n"
    "Parameters\n"
    "----------\n" ZOLVA_PAULI_OPTIONS
    "\n"
    "Returns\n"
    "-------\n"
    "C : tuple of numpy.ndarray or numpy.ndarray\n"
    "    Sparse: ``(index, value)``, index an int64 array of shape ``(nnz, 3)`` of\n"
    "    (i, j, k), value the complex128 entries, each 2j or -2j (for d >= 3,\n"
    "    tau**k - tau**k' as below). Dense: complex128 of shape ``(stop - start, m, m)``.\n"
    "\n" ZOLVA_PAULI_RAISES
    "\n"
    "Notes\n"
    "-----\n"
    "Anticommuting words have [P_i, P_j] = 2 P_i P_j = +-2i P_k with P_k their product\n"
    "word; commuting ones have no entry. Qudit words have W_i W_j = tau**k W_k and\n"
    "W_j W_i = tau**k' W_k (``multiply``), so C[i, j, k] = tau**k - tau**k', each power\n"
    "rounded once; C[j, i, k] is exactly its negation.\n"
    "\n" ZOLVA_PAULI_EXACT
    "\n"
    "Examples\n"
    "--------\n"
    ">>> from zolva import pauli\n"
    ">>> index, value = pauli.structure_constants(['X', 'Y', 'Z'])\n"
    ">>> print(index.tolist())\n"
    "[[0, 1, 2], [0, 2, 1], [1, 0, 2], [1, 2, 0], [2, 0, 1], [2, 1, 0]]\n"
    ">>> print(value.imag)\n"
    "[ 2. -2. -2.  2.  2. -2.]\n";

// The example values are negative because XX times YY is (i Z)(i Z) = -ZZ, so the anticommutator
// is -2 ZZ. Its expected output is split over two literals, the first without a line break, so
// that it prints as one line. For d >= 3 t is not confined to the diagonal: with d = 3, W(1, 0)
// and W(2, 0) multiply to the identity with k = 0, giving 2 in t at their pair, while W(1, 0) with
// itself gives 2 W(2, 0), which belongs in A. The case s = d/2 vanishes since omega**(d/2) is -1.
inline constexpr char anticommutator_constants[] =
    "anticommutator_constants(words, *, sparse=True, rows=None, check_closure=True, d=2)\n"
    "--\n"
    "\n"
    "Anticommutator constants (A, t) of words:\n"
    "{P_i, P_j} = t[i, j] I + sum_k A[i, j, k] P_k.\n"
    "\n"
    "Parameters\n"
    "----------\n" ZOLVA_PAULI_OPTIONS
    "\n"
    "Returns\n"
    "-------\n"
    "A : tuple of numpy.ndarray or numpy.ndarray\n"
    "    The part in the set. Sparse: ``(index, value)``, index an int64 array of shape\n"
    "    ``(nnz, 3)``, each value 2 or -2 (for d >= 3, tau**k + tau**k'). Dense:\n"
    "    complex128 of shape ``(stop - start, m, m)``.\n"
    "t : tuple of numpy.ndarray or numpy.ndarray\n"
    "    The part on the identity I. Sparse: ``(index, value)``, index an int64 array of\n"
    "    shape ``(nnz, 2)``. Dense: complex128 of shape ``(stop - start, m)``.\n"
    "\n" ZOLVA_PAULI_RAISES
    "\n"
    "Notes\n"
    "-----\n"
    "Commuting words have {P_i, P_j} = 2 P_i P_j = +-2 P_k; a word with itself gives\n"
    "2 I, which is t[i, i] = 2, unless the identity word is in the set: then t is zero\n"
    "and A carries it, as in ``zolva.tensors``. Qudit words give\n"
    "{W_i, W_j} = (tau**k + tau**k') W_k, non-zero unless d is even and\n"
    "s = d/2 (see ``commutes``); a word and its inverse give a multiple of I, in t.\n"
    "\n" ZOLVA_PAULI_EXACT
    "\n"
    "Examples\n"
    "--------\n"
    ">>> from zolva import pauli\n"
    ">>> (index, value), (t_index, t_value) = pauli.anticommutator_constants(\n"
    "...     ['XX', 'YY', 'ZZ'])\n"
    ">>> print(index.tolist(), value.real)\n"
    "[[0, 1, 2], [0, 2, 1], [1, 0, 2], [1, 2, 0], [2, 0, 1], [2, 1, 0]] "
    "[-2. -2. -2. -2. -2. -2.]\n"
    ">>> print(t_index.tolist(), t_value.real)\n"
    "[[0, 0], [1, 1], [2, 2]] [2. 2. 2.]\n";

// Multiplying by the generators alone is enough, since by the Jacobi identity nested commutators
// with generators span the whole algebra. In the small example XI and ZZ anticommute and their
// product word is YZ; YZ with XI leads back to ZZ, and YZ with ZZ back to XI, so the search ends
// with three words. The Ising example has 3 + 4 = 7 generators for n = 4 and closes at 4 * 7 = 28
// words, so max_dim=28 would pass and 27 would raise. For d = 3, X and Z reach all 9 - 1 = 8
// non-identity words.
inline constexpr char lie_closure[] = R"(lie_closure(words, *, max_dim=None, d=2)
--

The dynamical Lie algebra of words: the smallest set of words that holds every given
non-identity word and is closed under commutators.

Parameters
----------
words : str, sequence of str or array_like of int
    The generators; repeats and the identity are ignored.
max_dim : int or None, optional
    Raise ValueError once the closure would hold more words. Default None: no limit.
d : int, optional
    Levels per site: 2 (default, qubit words) ... 256 (qudit words, integer exponents
    of shape (m, 2, n); see the module's documentation).

Returns
-------
numpy.ndarray
    uint8 of shape ``(dim, n)``: the words, in the order of ``tensors.pauli_words(n)``
    (lexicographic over I < X < Y < Z, qubit 0 most significant). For d >= 3: int64
    of shape ``(dim, 2, n)``, in ascending index of ``expand``, that is lexicographic
    over (a_0, b_0, a_1, b_1, ...).

Raises
------
TypeError
    If `words` is neither str nor integer codes, or `max_dim` or `d` is not an
    integer.
ValueError
    If a word or `d` is bad, `max_dim` is negative, or the closure exceeds `max_dim`.
MemoryError
    If the closure cannot fit in memory.
KeyboardInterrupt
    On Ctrl-C during a long computation.

Notes
-----
The commutator of two Pauli words is 0 or +-2i times their product word, so the algebra
is spanned by words, found exactly on the bits: breadth first, each word found is
multiplied by every generator it anticommutes with. The GIL is released meanwhile.
Qudit words likewise: [W, G] is 0 or a non-zero multiple of their product word, so the
complex Lie algebra they span is found on the exponents alone.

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
>>> len(pauli.lie_closure([[[1], [0]], [[0], [1]]], d=3))
8
)";

// Tracing [[1, 2], [0, 3]]: the identity gets (1 + 3)/2 = 2, X gets (2 + 0)/2 = 1, Y gets (2i -
// 0)/2 = i and Z gets (1 - 3)/2 = -1. With two qubits XI lies at 1 * 4 + 0 = 4 and ZZ at 3 * 4 + 3
// = 15, which unravel_index over (4, 4) turns back into codes. In the qudit example (a, b) = (1,
// 2) lies at 1 * 3 + 2 = 5 and (0, 1) at 1. The qudit formula needs the adjoint because Weyl words
// are in general not Hermitian, whereas a Pauli word is its own adjoint.
inline constexpr char expand[] = R"(expand(matrices, *, d=2)
--

The Pauli decomposition of matrices: M = sum_w c[w] P_w over all 4**n words.

Parameters
----------
matrices : array_like
    Shape ``(..., 2**n, 2**n)``: anything ``numpy.asarray(matrices,
    dtype=complex128)`` turns into square matrices whose side is a power of 2 (of d).
d : int, optional
    Levels per site: 2 (default, Pauli words) ... 256 (Weyl words of ``tensors.weyl``).

Returns
-------
numpy.ndarray
    complex128 of shape ``(..., 4**n)``: c[w] = tr(P_w M) / 2**n. The index of a word
    is ``sum_q code_q * 4**(n-1-q)``, the identity first, so ``c[..., 1:]`` lines up
    with ``tensors.pauli_words(n)``. For d >= 3: shape ``(..., d**(2n))``,
    c[w] = tr(W_w^H M) / d**n with index ``sum_q (a_q*d + b_q) * (d*d)**(n-1-q)``, so
    that one qudit lines up with ``tensors.weyl(d)``.

Raises
------
ValueError
    If the matrices are not square or their side is not a power of 2 (of d), or `d`
    is out of range.
TypeError
    As NumPy raises it for an argument it cannot convert, or if `d` is not an integer.
KeyboardInterrupt
    On Ctrl-C during a long computation.

Notes
-----
A fast transform: one 2 x 2 butterfly per qubit over the entries, O(n 4**n) per
matrix; no word matrix is formed. Non-finite entries spread to the coefficients they
touch. The GIL is released meanwhile. On qudits, one pass per qudit of a d-point
Fourier sum along the d wrapped diagonals of each d x d block, O(n d**(2n+1)) per
matrix.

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
>>> w = pauli.matrices([[[1], [2]], [[0], [1]]], d=3)
>>> c = pauli.expand(w[0] + 2 * w[1], d=3)
>>> print(np.flatnonzero(np.round(c, 12)), np.round(c[[1, 5]].real, 12))
[1 5] [2. 1.]
)";

#undef ZOLVA_PAULI_OPTIONS
#undef ZOLVA_PAULI_RAISES
#undef ZOLVA_PAULI_EXACT

}  // namespace zolva::binding::pauli_docs
