"""scripts/check_docs_site.py finds the faults a reader meets offline or in the sidebar, on
one-page sites written for the case."""

import pathlib
import runpy
import types

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "scripts" / "check_docs_site.py"
check_docs_site = types.SimpleNamespace(**runpy.run_path(str(SCRIPT)))

WORDS = " ".join(["word"] * 25)
LOCAL_MATHJAX = '<script defer src="_static/mathjax/tex-chtml.js"></script>'
MATH = '<span class="math notranslate nohighlight">\\(x^2\\)</span>'
NAV = '<nav aria-label="Section Navigation"><a href="index.html">Home</a></nav>'


def site(tmp_path, head="", body=""):
    (tmp_path / "_static" / "mathjax").mkdir(parents=True)
    (tmp_path / "_static" / "mathjax" / "tex-chtml.js").write_text("/* MathJax */")
    (tmp_path / "index.html").write_text(
        f"<html><head>{head}</head><body>{body}<main><p>{WORDS}</p></main></body></html>",
        encoding="utf-8",
    )
    return check_docs_site.check(tmp_path)


@pytest.mark.parametrize(
    "head, body, fault",
    [
        ('<script src="https://cdn.example.org/mathjax/tex-mml-chtml.js"></script>', "",
         "index.html: loads https://cdn.example.org/mathjax/tex-mml-chtml.js from another host"),
        ('<script src="//cdn.example.org/app.js"></script>', "",
         "index.html: loads //cdn.example.org/app.js from another host"),
        ('<link rel="stylesheet" href="https://fonts.example.org/font.css">', "",
         "index.html: loads https://fonts.example.org/font.css from another host"),
        ('<link rel="preload" as="script" href="http://example.org/x.js">', "",
         "index.html: loads http://example.org/x.js from another host"),
        ("", MATH, "index.html: shows math but loads no MathJax of the site"),
        ('<script src="https://cdn.example.org/mathjax/tex-chtml.js"></script>', MATH,
         "index.html: shows math but loads no MathJax of the site"),
        ("", '<nav aria-label="Section Navigation"><p>Section Navigation</p></nav>',
         "index.html: empty navigation (Section Navigation)"),
        ("", f'<nav aria-label="Site"><div>{NAV}</div></nav><nav id="toc"><ul></ul></nav>',
         "index.html: empty navigation (toc)"),
    ],
    ids=["remote-script", "scheme-relative-script", "remote-stylesheet", "remote-preload",
         "math-without-mathjax", "math-with-remote-mathjax", "empty-nav", "empty-nav-beside-full"],
)
def test_fault_is_found(tmp_path, head, body, fault):
    assert fault in site(tmp_path, head, body)


@pytest.mark.parametrize(
    "head, body",
    [
        (LOCAL_MATHJAX, MATH),
        ("", NAV + '<a href="https://example.org/elsewhere">a link out</a>'),
        ('<link rel="canonical" href="https://example.org/index.html">', ""),
    ],
    ids=["math-with-local-mathjax", "nav-with-a-link-and-a-link-out", "remote-canonical"],
)
def test_sound_page_passes(tmp_path, head, body):
    assert site(tmp_path, head, body) == []
