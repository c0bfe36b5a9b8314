"""Sphinx extension of zolva's documentation.

- The API reference takes each function's docstring from the type stubs
  (stubs/zolva-stubs/*.pyi) when the stub has one: the nine fixed functions keep one-line
  runtime docstrings, and their full documentation lives in the stubs. They have no
  runtime signature either: the reference page gives it, checked against the stub.
- The directive ``zolva-generators`` renders the index -> matrix table of a generator set
  by calling zolva at build time. Each table also checks the rule the Conventions page
  states for its set, so a page that no longer matches the module breaks the build.
- A page whose section has no pages under it gets no section navigation in its sidebar,
  rather than an empty one.
"""

from __future__ import annotations

import ast
import fractions
import functools
import inspect
import math
import pathlib
from typing import Callable, NamedTuple

import numpy as np
from docutils import nodes
from sphinx.util import logging
from sphinx.util.docutils import SphinxDirective

import zolva
from zolva import tensors

LOGGER = logging.getLogger(__name__)
ROOT = pathlib.Path(__file__).resolve().parents[2]
STUBS = {
    "zolva": ROOT / "stubs" / "zolva-stubs" / "__init__.pyi",
    "zolva.tensors": ROOT / "stubs" / "zolva-stubs" / "tensors.pyi",
    "zolva.pauli": ROOT / "stubs" / "zolva-stubs" / "pauli.pyi",
}


# --- Docstrings and signatures from the stubs ---------------------------------------------


class StubFunction(NamedTuple):
    signature: str
    docstring: str | None


def parameter_list(args: ast.arguments) -> str:
    """The parameters of a stub function, without annotations, as autodoc shows them."""
    parts = [a.arg for a in args.posonlyargs]
    if args.posonlyargs:
        parts.append("/")
    defaults = [None] * (len(args.args) - len(args.defaults)) + list(args.defaults)
    parts += [a.arg if d is None else f"{a.arg}=..." for a, d in zip(args.args, defaults)]
    if args.vararg:
        parts.append("*" + args.vararg.arg)
    elif args.kwonlyargs:
        parts.append("*")
    parts += [
        a.arg if d is None else f"{a.arg}=..." for a, d in zip(args.kwonlyargs, args.kw_defaults)
    ]
    if args.kwarg:
        parts.append("**" + args.kwarg.arg)
    return "(" + ", ".join(parts) + ")"


def read_stub(path: pathlib.Path) -> dict[str, StubFunction]:
    """Function name -> signature and docstring; of overloads, the one with the docstring."""
    found: dict[str, StubFunction] = {}
    for node in ast.parse(path.read_text(encoding="utf-8")).body:
        if not isinstance(node, ast.FunctionDef):
            continue
        doc = ast.get_docstring(node)
        if node.name not in found or (doc and not found[node.name].docstring):
            found[node.name] = StubFunction(parameter_list(node.args), doc)
    return found


@functools.cache
def stub_functions() -> dict[str, dict[str, StubFunction]]:
    return {module: read_stub(path) for module, path in STUBS.items()}


def stub_entry(name: str) -> StubFunction | None:
    module, _, function = name.rpartition(".")
    return stub_functions().get(module, {}).get(function)


def escape_bars(lines: list[str]) -> list[str]:
    """A docstring's | is a bar (<m+1| J+ |m>, ||B_k||), not the start of a substitution.

    Escaped in running text, left alone in ``literals``, examples and literal blocks.
    """
    out = []
    verbatim_below = None  # the indent of the line ending in "::", inside a literal block
    example = False
    for line in lines:
        text = line.strip()
        indent = len(line) - len(line.lstrip())
        if verbatim_below is not None and text and indent <= verbatim_below:
            verbatim_below = None
        example = text.startswith(">>>") or (example and bool(text))
        if verbatim_below is None and not example:
            parts = line.split("``")
            parts[::2] = [part.replace("|", "\\|") for part in parts[::2]]
            line = "``".join(parts)
            if text.endswith("::"):
                verbatim_below = indent
        out.append(line)
    return out


def docstring_from_stub(app, what, name, obj, options, lines):
    entry = stub_entry(name) if what == "function" else None
    if entry and entry.docstring:
        lines[:] = inspect.cleandoc(entry.docstring).splitlines()
    lines[:] = escape_bars(lines)


def signature_matches_stub(app, what, name, obj, options, signature, return_annotation):
    """A fixed function's signature, given on the page, must be the stub's."""
    entry = stub_entry(name) if what == "function" else None
    if entry and name.startswith("zolva.") and name.count(".") == 1:
        if signature != entry.signature:
            LOGGER.warning("%s: signature %s on the page, %s in the stub", name, signature,
                           entry.signature)


# --- Generator tables ---------------------------------------------------------------------


def sqrt_form(value: float) -> str | None:
    """+-a/b, +-sqrt(p/q) and the like for a real number whose square is a small fraction."""
    square = fractions.Fraction(value * value).limit_denominator(64)
    if not math.isclose(float(square), value * value, rel_tol=1e-9, abs_tol=1e-12):
        return None
    sign = "-" if value < 0 else ""
    p, q = square.numerator, square.denominator
    rp, rq = math.isqrt(p), math.isqrt(q)
    top = str(rp) if rp * rp == p else f"√{p}"
    bottom = str(rq) if rq * rq == q else f"√{q}"
    if rp * rp != p and rq * rq != q:
        top, bottom = f"√({p}/{q})", "1"
    return sign + top + ("" if bottom == "1" else "/" + bottom)


def entry_symbol(z: complex, d: int) -> str:
    """A short exact-looking form of one matrix entry; omega = exp(2 pi i/d)."""
    if abs(z) < 1e-12:
        return "·"
    if abs(z.imag) < 1e-12 and (form := sqrt_form(z.real)):
        return form
    if abs(z.real) < 1e-12 and (form := sqrt_form(z.imag)):
        sign, body = ("-", form[1:]) if form.startswith("-") else ("", form)
        number, _, below = body.partition("/")
        if number == "1":
            number = "i"
        else:
            number = number + "i" if number[0].isdigit() else "i" + number
        return sign + number + ("/" + below if below else "")
    if abs(abs(z) - 1) < 1e-12:
        halves = np.angle(z) / (math.pi / d)  # exp(i pi m/d) = omega**(m/2)
        m = round(halves) % (2 * d)
        if abs(halves - round(halves)) < 1e-9:
            return "ω" + superscript(m // 2) if m % 2 == 0 else f"ω^({m}/2)"
    return f"{z.real:.3g}{z.imag:+.3g}i"


def matrix_text(m: np.ndarray, d: int) -> str:
    cells = [[entry_symbol(complex(v), d) for v in row] for row in m]
    widths = [max(len(row[c]) for row in cells) for c in range(len(cells[0]))]
    return "\n".join(
        "  ".join(cell.rjust(w) for cell, w in zip(row, widths)) for row in cells
    )


def superscript(n: int) -> str:
    return "" if n == 1 else str(n).translate(str.maketrans("0123456789", "⁰¹²³⁴⁵⁶⁷⁸⁹"))


def shift_clock(d: int) -> tuple[np.ndarray, np.ndarray]:
    omega = np.exp(2j * np.pi / d)
    return np.roll(np.eye(d), 1, axis=0).astype(complex), np.diag(omega ** np.arange(d))


def unit(d: int, j: int, k: int) -> np.ndarray:
    e = np.zeros((d, d), complex)
    e[j, k] = 1
    return e


class Row(NamedTuple):
    name: str
    rule: str
    matrix: np.ndarray  # as the module returns it
    expected: np.ndarray  # as the rule builds it


def sylvester_rows(d: int) -> list[Row]:
    x, z = shift_clock(d)
    out = zolva.gen_sylvester(d)
    pairs = [(1, 0), (0, 1)] + [
        (a, c)
        for a in range(1, d + 1)
        for c in range(1, d + 1)
        if (a, c) not in ((1, d), (d, 1), (d, d))
    ]
    rows = []
    for m, (a, c) in zip(out, pairs):
        name = "X" * (a > 0) + superscript(a) * (a > 0) + "·" * (a > 0 and c > 0)
        name += ("Z" + superscript(c)) * (c > 0)
        reduced = (a % d) * d + c % d
        assert np.allclose(tensors.weyl(d, phase="plain")[reduced], m)
        expected = np.linalg.matrix_power(x, a) @ np.linalg.matrix_power(z, c)
        rows.append(Row(name, str(reduced), m, expected))
    assert len(out) == len(pairs) == d * d - 1
    return rows


def gellmann_rows(d: int) -> list[Row]:
    lam = tensors.gellmann(d)
    rows = []
    for p, m in enumerate(zolva.gen_gellmann(d)):
        j, k = divmod(p, d)  # 0-based pair of the position (j - 1) d + (k - 1)
        if j == k:
            s = math.sqrt(2 / ((j + 1) * (j + 2)))
            diagonal = [1] * (j + 1) + [-(j + 1)] + [0] * (d - j - 2)
            expected = 1j * s * np.diag(diagonal).astype(float)
            rule = f"i·s({j + 1})·diag({', '.join(map(str, diagonal))})".replace("-", "−")
        elif j < k:
            expected, rule = unit(d, j, k) - unit(d, k, j), f"E{j + 1}{k + 1} − E{k + 1}{j + 1}"
        else:
            expected = 1j * (unit(d, j, k) + unit(d, k, j))
            rule = f"i·(E{k + 1}{j + 1} + E{j + 1}{k + 1})"
        textbook = [n for n in range(len(lam)) if np.allclose(m, 1j * lam[n])]
        assert len(textbook) == 1
        rows.append(Row(f"i·λ{textbook[0] + 1}", rule, m, expected))
    assert len(rows) == d * d - 1
    return rows


def ladder(j: float) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    m = j - np.arange(int(2 * j) + 1)
    raising = np.diag(np.sqrt(j * (j + 1) - m[1:] * (m[1:] + 1)), k=1)
    return np.diag(m), raising, raising.T


def su2_rows(j: float) -> list[Row]:
    jz, up, down = ladder(j)
    jx, jy, _ = tensors.spin(j)
    names = [("Jz", "diag(j, j−1, …, −j)"), ("Jx", "(J₊ + J₋)/2"), ("i·Jy", "(J₊ − J₋)/2")]
    expected = [jz, (up + down) / 2, (up - down) / 2]
    out = zolva.gen_su2(j)
    assert np.allclose(out[1], jx) and np.allclose(out[2], 1j * jy)
    return [Row(n, r, m, e) for (n, r), m, e in zip(names, out, expected)]


def sl2_rows(j: float) -> list[Row]:
    names = [("Jz", "diag(j, j−1, …, −j)"), ("J₊", "raising"), ("J₋", "lowering")]
    out = zolva.gen_sl2(j)
    assert all(m.dtype == np.float64 for m in out)
    return [Row(n, r, m, e) for (n, r), m, e in zip(names, out, ladder(j))]


def tensors_gellmann_rows(d: int) -> list[Row]:
    rows = []
    for k in range(1, d):
        for j in range(k):
            rows.append((f"symmetric ({j}, {k})", unit(d, j, k) + unit(d, k, j)))
            rows.append((f"antisymmetric ({j}, {k})", -1j * unit(d, j, k) + 1j * unit(d, k, j)))
        s = math.sqrt(2 / (k * (k + 1)))
        rows.append((f"diag, level {k}", s * np.diag([1.0] * k + [-k] + [0.0] * (d - k - 1))))
    out = tensors.gellmann(d)
    assert len(out) == len(rows)
    return [Row(f"λ{a + 1}", rule, m, e) for a, ((rule, e), m) in enumerate(zip(rows, out))]


PAULI = {
    "I": np.eye(2),
    "X": np.array([[0, 1], [1, 0]]),
    "Y": np.array([[0, -1j], [1j, 0]]),
    "Z": np.diag([1, -1]),
}


def pauli_rows(n: int) -> list[Row]:
    words = [""]
    for _ in range(n):
        words = [w + letter for w in words for letter in "IXYZ"]
    out = tensors.pauli_words(n)
    assert len(out) == len(words) - 1
    rows = []
    for word, m in zip(words[1:], out):
        expected = np.ones((1, 1))
        for letter in word:
            expected = np.kron(expected, PAULI[letter])
        rows.append(Row(word, " ⊗ ".join(word), m, expected))
    return rows


def spin_rows(j: float) -> list[Row]:
    jz, up, down = ladder(j)
    expected = [(up + down) / 2, (up - down) / 2j, jz]
    rules = ["(J₊ + J₋)/2", "(J₊ − J₋)/(2i)", "diag(j, j−1, …, −j)"]
    return [
        Row(n, r, m, e) for n, r, m, e in zip(["Jx", "Jy", "Jz"], rules, tensors.spin(j), expected)
    ]


def weyl_rows(d: int) -> list[Row]:
    x, z = shift_clock(d)
    tau = -np.exp(1j * np.pi / d)
    rows = []
    for p, m in enumerate(tensors.weyl(d)):
        a, b = divmod(p, d)
        expected = tau ** (a * b) * np.linalg.matrix_power(x, a) @ np.linalg.matrix_power(z, b)
        rule = "τ" + superscript(a * b) + "·" if a * b else ""
        rule += ("X" + superscript(a)) * (a > 0) + ("Z" + superscript(b)) * (b > 0) or "I"
        rows.append(Row(f"D({a}, {b})", rule, m, expected))
    return rows


class GeneratorSet(NamedTuple):
    rows: Callable[[float], list[Row]]
    call: str  # the call for one size, {} the size
    sizes: tuple[float, ...]
    headers: tuple[str, str]  # of the columns name and rule


SETS = {
    "gen_sylvester": GeneratorSet(
        sylvester_rows, "zolva.gen_sylvester({})", (2, 3, 4), ("operator", "weyl index")
    ),
    "gen_gellmann": GeneratorSet(
        gellmann_rows, "zolva.gen_gellmann({})", (2, 3, 4), ("matrix", "rule")
    ),
    "gen_su2": GeneratorSet(su2_rows, "zolva.gen_su2({})", (0.5, 1, 1.5), ("matrix", "rule")),
    "gen_sl2": GeneratorSet(sl2_rows, "zolva.gen_sl2({})", (0.5, 1, 1.5), ("matrix", "rule")),
    "tensors.gellmann": GeneratorSet(
        tensors_gellmann_rows, "tensors.gellmann({})", (2, 3, 4), ("matrix", "kind (j, k)")
    ),
    "tensors.pauli_words": GeneratorSet(
        pauli_rows, "tensors.pauli_words({})", (1, 2), ("word", "product")
    ),
    "tensors.spin": GeneratorSet(spin_rows, "tensors.spin({})", (0.5, 1, 1.5), ("matrix", "rule")),
    "tensors.weyl": GeneratorSet(weyl_rows, "tensors.weyl({})", (2, 3, 4), ("operator", "equals")),
}


def paragraph(text: str) -> nodes.paragraph:
    return nodes.paragraph(text, text)


def table(title: str, headers: list[str], body: list[list[nodes.Node]]) -> nodes.table:
    group = nodes.tgroup(cols=len(headers))
    for width in (8, 20, 22, 50)[: len(headers)]:
        group += nodes.colspec(colwidth=width)
    head = nodes.thead()
    head += nodes.row("", *[nodes.entry("", paragraph(h)) for h in headers])
    rows = nodes.tbody()
    for cells in body:
        rows += nodes.row("", *[nodes.entry("", cell) for cell in cells])
    group += head
    group += rows
    out = nodes.table(classes=["zolva-generators"])
    out += nodes.title(title, "", nodes.literal(title, title))
    out += group
    return out


class GeneratorTables(SphinxDirective):
    """``.. zolva-generators:: NAME``: one table per size of the generator set NAME."""

    required_arguments = 1

    def run(self) -> list[nodes.Node]:
        generator_set = SETS[self.arguments[0]]
        out: list[nodes.Node] = []
        for size in generator_set.sizes:
            call = generator_set.call.format(size)
            try:
                rows = generator_set.rows(size)
            except AssertionError as exc:
                raise self.error(f"{call} does not follow the rule of this page") from exc
            body = []
            for index, row in enumerate(rows):
                if not np.allclose(row.matrix, row.expected, rtol=0, atol=1e-12):
                    raise self.error(f"{call}[{index}] is not {row.rule}")
                text = matrix_text(row.matrix, len(row.matrix))
                block = nodes.literal_block(text, text, language="text")
                body.append([paragraph(str(index)), paragraph(row.name), paragraph(row.rule), block])
            out.append(table(call, ["index", *generator_set.headers, "entries"], body))
        return out


# --- Navigation -----------------------------------------------------------------------------

# The theme's template of the section navigation (listed with or without its suffix).
SECTION_NAVIGATION = {"sidebar-nav-bs", "sidebar-nav-bs.html"}


def section_of(env, docname: str) -> str | None:
    """The top-level page whose section holds docname; None outside the table of contents."""
    parents = {
        child: parent for parent, children in env.toctree_includes.items() for child in children
    }
    root = env.config.root_doc
    for _ in range(len(parents)):  # a bound, in case the tables of contents form a cycle
        if parents.get(docname, root) == root:
            break
        docname = parents[docname]
    return docname if docname in parents and docname != root else None


def drop_empty_navigation(app, pagename, templatename, context, doctree):
    env = app.builder.env
    section = section_of(env, pagename)
    if section is None or not env.toctree_includes.get(section):
        context["sidebars"] = [
            name for name in context.get("sidebars", []) if name not in SECTION_NAVIGATION
        ]


def setup(app):
    app.connect("html-page-context", drop_empty_navigation)
    app.connect("autodoc-process-docstring", docstring_from_stub, priority=100)
    app.connect("autodoc-process-signature", signature_matches_stub)
    app.add_directive("zolva-generators", GeneratorTables)
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}
