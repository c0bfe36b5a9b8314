// The docstrings of zolva.tensors (numpydoc), each headed by its signature line for
// inspect.signature. stubs/zolva-stubs/tensors.pyi carries the same texts.
#pragma once

namespace zolva::binding::docs {

// This text has no signature line, because a module has no call signature for inspect to read.
// Like the other raw literals here it is taken character by character: newlines and indentation
// reach Python as typed, and the text ends at the first closing parenthesis directly followed by a
// double quote, so that pair must not occur inside it. The constants are inline constexpr so that
// the header can be included in several translation units without breaking the one-definition
// rule. The formulas fix the index order used below: C[i, j, k] has the ordered pair first and the
// expansion element last.
inline constexpr char tensors_module[] = R"(Structure tensors and generators of matrix Lie algebras, as NumPy arrays.

Array-likes in, arrays out, options keyword-only; every error is an ordinary Python
exception (TypeError, ValueError, MemoryError, KeyboardInterrupt).

- gellmann, pauli_words, spin: Hermitian generator stacks of shape (n, d, d).
- weyl: the d*d Weyl operators D(a, b), unitary, of shape (d*d, d, d).
- structure_constants: C with [B_i, B_j] = sum_k C[i, j, k] B_k.
- anticommutator_constants: (A, t) with {B_i, B_j} = t[i, j] I + sum_k A[i, j, k] B_k.
- expand: (x, t) with M = t I + sum_k x[k] B_k for matrices M.

The analyses release the GIL once their inputs are read and spread large calls over the
CPUs the process may run on, with the same bits for any number of them; the threads
they start are kept, idle, for later calls. Large buffers are memory mappings of their
own; up to 64 MiB of those freed are kept for later calls.
)";

// CPython takes the signature from a docstring that starts with the function's own name and closes
// the argument list with a line holding two dashes and then a blank line; if that form is broken,
// the header shows up as plain text and inspect finds no signature. Level k adds 2k+1 matrices
// starting at index k*k - 1, so for d = 3 level 1 fills 0 to 2 and level 2 fills 3 to 7, its
// diagonal last: lam[7] holds sqrt(2/6) = 0.57735 and -2 * 0.57735 = -1.154701. Later examples
// that index f and a rely on this order.
inline constexpr char gellmann[] = R"(gellmann(d)
--

Hermitian generalized Gell-Mann matrices of su(d).

Parameters
----------
d : int
    Side of the matrices, at least 1 (any object with ``__index__``).

Returns
-------
numpy.ndarray
    Shape ``(d*d - 1, d, d)``, complex128: the matrices lambda_a, Hermitian and
    traceless, with ``tr(lambda_a lambda_b) = 2 delta_ab``. ``d = 1`` gives shape
    ``(0, 1, 1)``.

Raises
------
TypeError
    If `d` is not an integer.
ValueError
    If `d` is less than 1.
MemoryError
    If the matrices cannot fit in memory; the message gives the bytes they need.

Notes
-----
The order is the nested textbook one: for k = 1, ..., d-1 and j = 0, ..., k-1, the
symmetric lambda (1 at (j, k) and (k, j)) then the antisymmetric lambda (-i at (j, k),
+i at (k, j)); then the diagonal lambda of level k,
sqrt(2/(k(k+1))) diag(1, ..., 1, -k, 0, ..., 0) with k ones. For d = 2 these are the
Pauli matrices X, Y, Z; for d = 3, lambda_1, ..., lambda_8 of the textbooks.
(``zolva.gen_gellmann`` gives i lambda in another order, as a list.)

Examples
--------
>>> import numpy as np
>>> from zolva import tensors
>>> lam = tensors.gellmann(3)
>>> lam.shape
(8, 3, 3)
>>> print(lam[7].real.round(6))
[[ 0.57735   0.        0.      ]
 [ 0.        0.57735   0.      ]
 [ 0.        0.       -1.154701]]
>>> print(np.allclose(np.einsum('aij,bji->ab', lam, lam), 2 * np.eye(8)))
True
)";

// A word's index is its label read as a base-4 number with I, X, Y, Z as 0 to 3, less 1 for the
// identity left out. XY is 1 * 4 + 2 = 6, hence words[5] in the example. The stack takes 16 times
// more memory with each qubit: six qubits need 4095 * 64 * 64 * 16 = 268369920 bytes, which is why
// MemoryError is documented for such a small argument. Zero qubits give an empty stack of shape
// (0, 1, 1), which the analyses refuse as a basis, since they want n >= 1.
inline constexpr char pauli_words[] = R"(pauli_words(n_qubits)
--

The non-identity Pauli words on n qubits.

Parameters
----------
n_qubits : int
    Number of qubits, at least 0 (any object with ``__index__``).

Returns
-------
numpy.ndarray
    Shape ``(4**n_qubits - 1, 2**n_qubits, 2**n_qubits)``, complex128: Hermitian,
    unitary and traceless, with ``tr(P_a P_b) = 2**n_qubits delta_ab``.

Raises
------
TypeError
    If `n_qubits` is not an integer.
ValueError
    If `n_qubits` is negative.
MemoryError
    If the words cannot fit in memory; the message gives the bytes they need.

Notes
-----
The words come in lexicographic order of their labels over I < X < Y < Z, the identity
left out: for one qubit X, Y, Z; for two IX, IY, IZ, XI, XX, ... Qubit 0 is the
leftmost Kronecker factor: the word XY is ``numpy.kron(X, Y)``.

Examples
--------
>>> import numpy as np
>>> from zolva import tensors
>>> x, y, z = tensors.pauli_words(1)
>>> words = tensors.pauli_words(2)
>>> words.shape
(15, 4, 4)
>>> print(np.array_equal(words[5], np.kron(x, y)))
True
)";

// The order m = j, ..., -j puts J+ on the superdiagonal, so reversing it would change the matrices
// and the printed Jz. For j = 1/2 the one entry of J+ is sqrt((1/2 + 1/2)(1/2 - 1/2 + 1)) = 1, so
// Jx has 0.5 off the diagonal and the three matrices are half of gellmann(2). For j = 1 the
// entries are sqrt(2), halved to 0.7071 in Jx. The zero matrices of spin(0) are linearly
// dependent, so they do not meet the analyses' condition on a basis.
inline constexpr char spin[] = R"(spin(j)
--

The spin-j matrices Jx, Jy, Jz of su(2).

Parameters
----------
j : int, float, fractions.Fraction or NumPy scalar
    A non-negative integer or half-integer.

Returns
-------
numpy.ndarray
    Shape ``(3, 2j+1, 2j+1)``, complex128: Jx, Jy, Jz, Hermitian, with
    ``[Jx, Jy] = i Jz`` and cyclic.

Raises
------
TypeError
    If `j` is not a real number.
ValueError
    If `j` is negative or not a multiple of 1/2, or not finite.
MemoryError
    If the matrices cannot fit in memory; the message gives the bytes they need.

Notes
-----
Rows and columns are ordered m = j, j-1, ..., -j, as in QuTiP's ``jmat``:
Jz = diag(j, ..., -j), Jx = (J+ + J-)/2 and Jy = (J+ - J-)/(2i), with
``<m+1| J+ |m> = sqrt((j - m)(j + m + 1))``. ``spin(0)`` is three 1 x 1 zero
matrices.
(``zolva.gen_su2`` gives Jz, Jx, i Jy, as a list.)

Examples
--------
>>> import numpy as np
>>> from zolva import tensors
>>> jx, jy, jz = tensors.spin(1)
>>> print(jz.real)
[[ 1.  0.  0.]
 [ 0.  0.  0.]
 [ 0.  0. -1.]]
>>> print(np.allclose(jx @ jy - jy @ jx, 1j * jz))
True
)";

// The sign s comes from wrapping the indices: replacing a and b by d - a and d - b multiplies
// tau**(a*b) by tau**(d*d - d*(a + b)), and tau**d is 1 for odd d but -1 for even d, which leaves
// (-1)**(a+b). If a or b is 0 the product stays 0 and no sign appears. For d = 3, (1, 2) has its
// adjoint at (2, 1), index 2*3 + 1 = 7, as the example checks. For d = 2, tau = -i and D(1, 1) =
// -i X Z, which is minus the Pauli Y and Hermitian, in line with s = 1. The signature's default
// must stay a literal that inspect can evaluate.
inline constexpr char weyl[] = R"(weyl(d, *, phase='symmetric')
--

The d*d Weyl (displacement) operators of side d, indexed by (a, b).

Parameters
----------
d : int
    Side of the operators, at least 1 (any object with ``__index__``).
phase : {'symmetric', 'plain'}, optional
    'symmetric' (default): D(a, b) = tau**(a*b) X**a Z**b with tau = -exp(i pi/d),
    so that tau**2 = omega. 'plain': D(a, b) = X**a Z**b.

Returns
-------
numpy.ndarray
    Shape ``(d*d, d, d)``, complex128: operator ``p = a*d + b`` is D(a, b) for
    a, b = 0, ..., d-1. D(0, 0) is the identity, so ``weyl(d)[1:]`` is a basis of the
    traceless matrices. Unitary, with ``tr(D_p^H D_q) = d delta_pq``: divide by
    sqrt(d) for an orthonormal basis.

Raises
------
TypeError
    If `d` is not an integer or `phase` is not a str.
ValueError
    If `d` is less than 1 or `phase` is neither 'symmetric' nor 'plain'.
MemoryError
    If the operators cannot fit in memory; the message gives the bytes they need.

Notes
-----
X is the shift, ``X|m> = |m+1 mod d>``, and Z the clock, Z = diag(omega**m)
with omega = exp(2 pi i/d); Z X = omega X Z. D(a, b) has one non-zero entry per column:
tau**(a*b) omega**(b*c) at row c + a mod d of column c (tau = 1 for 'plain').

The adjoint of an operator is, up to a phase, the one at (-a mod d, -b mod d):
with 'symmetric', D(a, b)^H = s D(-a mod d, -b mod d), where s = 1 for odd d
(tau**d = 1) and, for even d (tau has order 2d), s = (-1)**(a+b) when a and b are
both non-zero and s = 1 otherwise. With 'plain',
D(a, b)^H = omega**(a*b) D(-a mod d, -b mod d).

``zolva.gen_sylvester(d)`` lists the plain operators in another order: X = D(1, 0),
Z = D(0, 1), then X**a Z**c for a = 1, ..., d and c = 1, ..., d without (1, d), (d, 1)
and (d, d); that is D(a mod d, c mod d), entry ``(a % d) * d + c % d`` of
``weyl(d, phase='plain')``, equal up to rounding.

Examples
--------
>>> import numpy as np
>>> from zolva import tensors
>>> w = tensors.weyl(3)
>>> w.shape
(9, 3, 3)
>>> x, z = w[1 * 3 + 0], w[0 * 3 + 1]
>>> print(x.real)
[[0. 0. 1.]
 [1. 0. 0.]
 [0. 1. 0.]]
>>> print(np.allclose(z @ x, np.exp(2j * np.pi / 3) * x @ z))
True
>>> print(np.allclose(w[1 * 3 + 2].conj().T, w[2 * 3 + 1]))
True
>>> print(np.allclose(np.einsum('pji,qji->pq', w.conj(), w), 3 * np.eye(9)))
True
)";

// Shared by the two analyses' docstrings.
#define ZOLVA_TENSORS_OPTIONS                                                                  \
    "basis : array_like\n"                                                                     \
    "    n matrices of side d: anything ``numpy.asarray(basis, dtype=complex128)`` turns\n"    \
    "    into shape ``(n, d, d)``, n >= 1 and d >= 1, with finite entries. They must be\n"     \
    "    linearly independent.\n"                                                              \
    "sparse : bool, optional\n"                                                                \
    "    Return ``(index, value)`` instead of a dense array. Default False.\n"                 \
    "rows : None, (start, stop), range or slice, optional\n"                                   \
    "    Compute only the rows i in [start, stop), with 0 <= start <= stop <= n and step\n"    \
    "    1. Default None: all rows. The blocks of any split, put together, equal the\n"        \
    "    whole result bit for bit.\n"                                                          \
    "rtol : float or None, optional\n"                                                         \
    "    Relative tolerance of the zero cut-off and of the closure check; positive and\n"      \
    "    finite. Default None: each product's own rounding level is its cut-off, and a\n"     \
    "    product lies in the span when its relative residual is at most 1e-10 (or its\n"    \
    "    residual's rounding level, where larger). See Notes.\n"                             \
    "check_closure : bool, optional\n"                                                         \
    "    Raise ValueError when a product leaves the span of the basis. Default True;\n"        \
    "    with False the least-squares projection onto the span is returned.\n"

// This is a macro and not a constexpr array because adjacent string literals are joined only when
// they are literal tokens; a named array could not be pasted into the middle of another text. It
// brings its own section heading, unlike the options and cut-off macros, whose users write the
// heading. Each line but the last needs its backslash, and no comment may follow one. The wording
// names `rows`, `sparse`, `check_closure` and an argument called basis, so it fits only functions
// that have them; expand, lie_closure and center spell out their own errors. An edit here changes
// two docstrings at once.
#define ZOLVA_TENSORS_RAISES                                                                   \
    "Raises\n"                                                                                 \
    "------\n"                                                                                 \
    "TypeError\n"                                                                              \
    "    If an option has the wrong type, or as NumPy raises it for a basis it cannot\n"       \
    "    convert: then ``basis: ...`` leads NumPy's message, and NumPy's exception is\n"       \
    "    the ``__cause__`` (so for the ValueError NumPy raises, as for a ragged list).\n"      \
    "ValueError\n"                                                                             \
    "    If the basis has the wrong shape, non-finite entries, a numerical rank below n\n"     \
    "    (the message names the rank) or is too ill-conditioned for the cut-off (it\n"         \
    "    names the condition number); if a product leaves the span and `check_closure`\n"      \
    "    is True (it names the pair and the relative residual); if `rows` or `rtol` is\n"      \
    "    out of range.\n"                                                                      \
    "MemoryError\n"                                                                            \
    "    If the result, or a copy of the basis, cannot fit in memory; the message gives\n"     \
    "    the bytes it needs and, for the result, the way out: ``sparse=True`` (for the\n"      \
    "    dense form) or ``rows=(start, stop)``.\n"                                             \
    "KeyboardInterrupt\n"                                                                      \
    "    On Ctrl-C during a long computation.\n"

#define ZOLVA_TENSORS_CUTOFF                                                                   \
    "The coefficients are the unique least-squares expansion; rank and conditioning are\n"     \
    "judged on the generators scaled to unit norm. A coefficient is exactly 0 when\n"          \
    "``|X[i, j, k]| * ||B_k|| <= rtol * ||B_i|| * ||B_j||`` (Frobenius norms), a line that\n"  \
    "no rescaling of the basis or of single generators moves. The sparse form holds the\n"     \
    "entries that are not 0, indices global (also with `rows`), in lexicographic order,\n"    \
    "equal bit for bit to those of the dense form.\n"

// The text is built from pieces because the shared macros must be spliced in, so here each line
// needs its own newline escape. The macros end with a newline, and the lone newline after them
// makes the blank line that separates numpydoc sections; without it two sections run together.
// Both orders of a pair are stored: [X, Y] = 2i Z gives 2 at (0, 1, 2) and -2 at (1, 0, 2), so the
// Pauli example has six entries of 27. With rows=(1, 3) the dense shape would be (2, 3, 3) and the
// sparse form would hold the last four of them.
inline constexpr char structure_constants[] =
    "structure_constants(basis, *, sparse=False, rows=None, rtol=None, check_closure=True)\n"
    "--\n"
    "\n"
    "Structure constants C of a basis: [B_i, B_j] = sum_k C[i, j, k] B_k.\n"
    "\n"
    "Parameters\n"
    "----------\n" ZOLVA_TENSORS_OPTIONS
    "\n"
    "Returns\n"
    "-------\n"
    "C : numpy.ndarray or tuple of numpy.ndarray\n"
    "    Dense: complex128 of shape ``(stop - start, n, n)``, every component of every\n"
    "    ordered pair (C[i, i] is zero). Sparse: ``(index, value)``, index an int64\n"
    "    array of shape ``(nnz, 3)`` of (i, j, k), value the complex128 entries.\n"
    "\n" ZOLVA_TENSORS_RAISES
    "\n"
    "Notes\n"
    "-----\n" ZOLVA_TENSORS_CUTOFF
    "\n"
    "For ``gellmann(d)``, C = 2i f with f the textbook f_abc of [lambda_a, lambda_b] =\n"
    "2i f_abc lambda_c. (``zolva.get_structure_constants`` keeps one component per pair.)\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> import numpy as np\n"
    ">>> from zolva import tensors\n"
    ">>> c = tensors.structure_constants(tensors.gellmann(3))\n"
    ">>> f = (c / 2j).real\n"
    ">>> print(f[0, 1, 2].round(12), f[3, 4, 7].round(6))\n"
    "1.0 0.866025\n"
    ">>> index, value = tensors.structure_constants(tensors.pauli_words(1), sparse=True)\n"
    ">>> print(index.tolist())\n"
    "[[0, 1, 2], [0, 2, 1], [1, 0, 2], [1, 2, 0], [2, 0, 1], [2, 1, 0]]\n"
    ">>> print(value.imag.round(12))\n"
    "[ 2. -2. -2.  2.  2. -2.]\n";

// The signature is split over two literals with no newline between them, so Python still sees one
// line. With sparse=True the result is a pair of pairs, one (index, value) for A and one for t,
// with index rows of three and two entries. The example can be checked by hand: {lambda_1,
// lambda_1} = 2 diag(1, 1, 0), and 4/3 + 2 * 0.57735 * 0.57735 = 2 while 4/3 - 2 * 0.57735 *
// 1.154701 = 0. If the identity were itself a basis element, that 4/3 would appear in A and t
// would be 0.
inline constexpr char anticommutator_constants[] =
    "anticommutator_constants(basis, *, sparse=False, rows=None, rtol=None, "
    "check_closure=True)\n"
    "--\n"
    "\n"
    "Anticommutator constants (A, t) of a basis:\n"
    "{B_i, B_j} = t[i, j] I + sum_k A[i, j, k] B_k.\n"
    "\n"
    "Parameters\n"
    "----------\n" ZOLVA_TENSORS_OPTIONS
    "\n"
    "Returns\n"
    "-------\n"
    "A : numpy.ndarray or tuple of numpy.ndarray\n"
    "    The part in the basis. Dense: complex128 of shape ``(stop - start, n, n)``.\n"
    "    Sparse: ``(index, value)``, index an int64 array of shape ``(nnz, 3)``.\n"
    "t : numpy.ndarray or tuple of numpy.ndarray\n"
    "    The part on the identity I. Dense: complex128 of shape ``(stop - start, n)``.\n"
    "    Sparse: ``(index, value)``, index an int64 array of shape ``(nnz, 2)``.\n"
    "\n" ZOLVA_TENSORS_RAISES
    "\n"
    "Notes\n"
    "-----\n"
    "Each anticommutator is expanded in the basis together with the identity. When the\n"
    "identity lies in the span of the basis, t is zero and A carries everything.\n"
    "\n" ZOLVA_TENSORS_CUTOFF
    "\n"
    "For ``gellmann(d)``, t = (4/d) delta_ab and A = 2 d_abc, with d_abc the textbook\n"
    "constants of {lambda_a, lambda_b} = (4/d) delta_ab I + 2 d_abc lambda_c.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> import numpy as np\n"
    ">>> from zolva import tensors\n"
    ">>> a, t = tensors.anticommutator_constants(tensors.gellmann(3))\n"
    ">>> print(np.allclose(t, 4 / 3 * np.eye(8)))\n"
    "True\n"
    ">>> print((a[0, 0, 7] / 2).real.round(6))\n"
    "0.57735\n";

// The result drops its leading axis only for a (d, d) input; a (1, d, d) stack keeps it, which is
// why MatrixStack carries `single` beside a stack that holds one matrix in both cases. An empty
// stack is allowed, whereas a basis needs n >= 1. In the first example t = (1 + 3)/2 = 2, and what
// remains, [[-1, 2], [0, 1]], gives x = [1, i, -1]. The `+ 0` in the prints turns negative zeros
// into positive ones, so that the shown output does not depend on their sign. The error section is
// separate because two arrays can be at fault here.
inline constexpr char expand[] = R"(expand(matrices, basis, *, rtol=None, check_span=True)
--

Expand matrices in a basis together with the identity: M = t I + sum_k x[k] B_k.

Parameters
----------
matrices : array_like
    One matrix, shape ``(d, d)``, or a stack of m >= 0 of them, shape ``(m, d, d)``:
    anything ``numpy.asarray(matrices, dtype=complex128)`` turns into one of those,
    with finite entries.
basis : array_like
    n matrices of side d: anything ``numpy.asarray(basis, dtype=complex128)`` turns
    into shape ``(n, d, d)``, n >= 1, with finite entries. They must be linearly
    independent.
rtol : float or None, optional
    Relative tolerance of the zero cut-off and of the span check; positive and
    finite. Default None: each matrix's own rounding level is its cut-off, and a
    matrix lies in the span when its relative residual is at most 1e-10 (or its
    residual's rounding level, where larger). See Notes.
check_span : bool, optional
    Raise ValueError when a matrix lies outside the span of the basis and the
    identity. Default True; with False the least-squares projection is returned.

Returns
-------
x : numpy.ndarray
    The coefficients of the generators, complex128: shape ``(n,)`` for one matrix,
    ``(m, n)`` for a stack.
t : numpy.complex128 or numpy.ndarray
    The coefficient of the identity I: a scalar for one matrix, shape ``(m,)`` for a
    stack. Zero when the identity lies in the span of the basis.

Raises
------
TypeError
    If an option has the wrong type, or as NumPy raises it for an argument it cannot
    convert: then the argument's name (``matrices: ...`` or ``basis: ...``) leads NumPy's
    message, and NumPy's exception is the ``__cause__`` (so for the ValueError
    NumPy raises, as for a ragged list).
ValueError
    If `matrices` or `basis` has the wrong shape or non-finite entries, or their sides
    differ; if the basis has a numerical rank below n (the message names the rank) or
    is too ill-conditioned for the cut-off (it names the condition number); if a
    matrix lies outside the span and `check_span` is True (it names the matrix and its
    relative residual); if `rtol` is out of range.
MemoryError
    If the result, or a copy of `matrices` or `basis`, cannot fit in memory; the
    message gives the bytes it needs.
KeyboardInterrupt
    On Ctrl-C during a long computation.

Notes
-----
The same least squares and rules as ``structure_constants``: rank and conditioning
are judged on the generators scaled to unit norm, the identity joining them unless it
lies in their span. A coefficient is exactly 0 when ``|x[k]| * ||B_k|| <= rtol * ||M||``
(``|t| * ||I|| <= rtol * ||M||`` for t), Frobenius norms: a line that no rescaling of
M, of the basis or of single generators moves. A matrix is in the span when
``||M - t I - sum_k x[k] B_k|| <= rtol * ||M||``. Without `rtol`, the cut-off is the
matrix's rounding level, as in ``structure_constants``: rounding noise is never a
coefficient, a true one above it is kept.

For ``gellmann(d)``, x[k] = tr(lambda_k M)/2 and t = tr(M)/d.

Examples
--------
>>> import numpy as np
>>> from zolva import tensors
>>> pauli = tensors.gellmann(2)
>>> x, t = tensors.expand([[1, 2], [0, 3]], pauli)
>>> print(x.round(12) + 0, t.round(12) + 0)
[ 1.+0.j  0.+1.j -1.+0.j] (2+0j)
>>> x, t = tensors.expand(np.stack([np.eye(2), pauli[0] @ pauli[1]]), pauli)
>>> print(x.round(12) + 0, t.round(12) + 0)
[[0.+0.j 0.+0.j 0.+0.j]
 [0.+0.j 0.+0.j 0.+1.j]] [1.+0.j 0.+0.j]
)";

// The factor i is needed for Hermitian input because the commutator of two Hermitian matrices is
// anti-Hermitian and would leave the real span. In the first example i[x, z] = 2y becomes y /
// sqrt(2) once normalised; the next level gives only multiples of z and x, so the search stops at
// three. The order in a commutator matters: i[z, x] would give -y and fail the check. In the
// second, zz and the field yield YZ + ZY and then YY, making four, so max_dim=3 would raise there.
// Results depend on generator order, but the dimension does not.
inline constexpr char lie_closure[] = R"(lie_closure(generators, *, rtol=None, max_dim=None)
--

The Lie algebra the generators span under commutators, as an orthonormal basis.

Parameters
----------
generators : array_like
    One matrix, shape ``(d, d)``, or k >= 1 of them, shape ``(k, d, d)``: anything
    ``numpy.asarray(generators, dtype=complex128)`` turns into one of those, with
    finite entries.
rtol : float or None, optional
    A candidate is new when what is left of it outside the span found so far is
    above rtol (of the unit norm of a generator, or of the unit elements whose
    commutator it is); between 0 and 1. Default None: above 64 times its rounding
    error, estimated as the search goes (see Notes).
max_dim : int or None, optional
    Raise ValueError as soon as the algebra is found to have more elements. Default
    None: no limit.

Returns
-------
B : numpy.ndarray
    complex128 of shape ``(m, d, d)``, orthonormal: ``tr(B_i^H B_j) = delta_ij``. The
    first elements span the generators, in their order (a generator in the span of
    those before it adds nothing); the others follow in breadth-first order: at each
    level, the commutator of each element found at the level before with each
    generator element, in that order, where it adds a dimension.

Raises
------
TypeError
    If an option has the wrong type.
ValueError
    If `generators` has the wrong shape or non-finite entries, if the algebra has
    more than `max_dim` elements (the message names max_dim), if `rtol` is out of
    range.
MemoryError
    If the basis cannot fit in memory.
KeyboardInterrupt
    On Ctrl-C during a long computation.

Notes
-----
Three kinds, decided from the input. Hermitian generators (to rounding): the real
span closed under ``X, Y -> i[X, Y]``, with a Hermitian basis (physicists' H, whose
``exp(-i t H)`` form the group). Anti-Hermitian ones: the real span closed under
``[X, Y]``, with an anti-Hermitian basis. Any others: the complex span closed under
``[X, Y]``. The span is kept orthonormal by two passes of Gram-Schmidt. Each element
carries an estimate of its rounding error: that of the elements it was formed from
(spread by the root-mean-square gain of a commutator with the other on errors spread
over the entries, not by the worst case, which compounds level by level through a deep
algebra), of those projected off it (weighted by their coefficients) and of the
arithmetic, divided by what was left of it. So rounding noise does not become an
element however deep the search goes, while true elements, whose remainders lie many
orders of magnitude above the line, are all kept. Generators of any scale are taken as
if scaled to unit size. The vectors are kept only on the blocks the generators share
(up to a permutation of the indices), which are those of every element. The result goes
into ``structure_constants`` and ``expand`` at their defaults. Its size m is the
dimension of the dynamical Lie algebra of an ansatz with these generators.

Examples
--------
>>> import numpy as np
>>> from zolva import tensors
>>> x, y, z = tensors.gellmann(2)
>>> basis = tensors.lie_closure([x, z])
>>> print(basis.shape, np.allclose(basis[2], y / np.sqrt(2)))
(3, 2, 2) True
>>> zz = np.kron(z, z)
>>> field = np.kron(x, np.eye(2)) + np.kron(np.eye(2), x)
>>> print(len(tensors.lie_closure([zz, field])))
4
)";

inline constexpr char center[] = R"(center(basis)
--

The centre of the Lie algebra a closed basis spans, as an orthonormal basis.

Parameters
----------
basis : array_like
    One matrix, shape ``(d, d)``, or n >= 1 of them, shape ``(n, d, d)``, spanning a
    Lie algebra (closed under commutators, as the result of ``lie_closure`` is): anything
    ``numpy.asarray(basis, dtype=complex128)`` turns into one of those, with finite
    entries.

Returns
-------
Z : numpy.ndarray
    complex128 of shape ``(c, d, d)``, orthonormal: a basis of
    ``{x in span(basis) : [x, y] = 0 for every y in span(basis)}``, of the same kind
    as the basis (Hermitian, anti-Hermitian, or complex with the complex span); shape
    ``(0, d, d)`` when the centre is trivial.

Raises
------
TypeError
    If the argument has the wrong type.
ValueError
    If `basis` has the wrong shape or non-finite entries.
MemoryError
    If the work cannot fit in memory.
KeyboardInterrupt
    On Ctrl-C during a long computation.

Notes
-----
The basis is made orthonormal first (elements within rounding of the span of those
before them add nothing); then the elements that commute with the first, of those the
ones that commute with the second, and so on, each a null space from a singular value
decomposition, with the line at 64 u (2 sqrt(d) + d) for commutators of unit elements.
A dynamical Lie algebra of Hermitian generators is reductive: its centre and the
semisimple rest split it.

Examples
--------
>>> import numpy as np
>>> from zolva import tensors
>>> x, y, z = tensors.gellmann(2)
>>> u2 = np.array([x, y, z, np.eye(2)])
>>> c = tensors.center(u2)
>>> print(c.shape, np.allclose(c[0], np.eye(2) / np.sqrt(2)))
(1, 2, 2) True
>>> print(tensors.center([x, y, z]).shape)
(0, 2, 2)
)";

#undef ZOLVA_TENSORS_OPTIONS
#undef ZOLVA_TENSORS_RAISES
#undef ZOLVA_TENSORS_CUTOFF

}  // namespace zolva::binding::docs
