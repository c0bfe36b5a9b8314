"""The examples on the documentation pages (docs/*.rst) print what the pages show."""

import doctest
import pathlib
import re

import pytest

DOCS = pathlib.Path(__file__).resolve().parent.parent / "docs"
PAGES = sorted(
    page
    for page in DOCS.rglob("*.rst")
    if "auto_gallery" not in page.parts and ">>>" in page.read_text(encoding="utf-8")
)


def test_the_pages_with_examples_are_found():
    assert {"getting_started.rst", "conventions.rst"} <= {page.name for page in PAGES}


@pytest.mark.parametrize("page", PAGES, ids=lambda page: page.relative_to(DOCS).as_posix())
def test_page_examples_print_what_the_page_shows(page):
    result = doctest.testfile(
        str(page), module_relative=False, optionflags=doctest.NORMALIZE_WHITESPACE
    )
    assert result.failed == 0, f"{result.failed} of the examples of {page.name} failed"


def test_getting_started_shows_the_array_interface_before_the_fixed_functions():
    examples = (DOCS / "getting_started.rst").read_text(encoding="utf-8")
    calls = re.findall(r"^(?:>>>|\.\.\.) .*?\b(tensors|zolva)\.\w+\(", examples, re.MULTILINE)
    assert "tensors" in calls and "zolva" in calls
    last_tensors = max(i for i, module in enumerate(calls) if module == "tensors")
    assert calls.index("zolva") > last_tensors, calls
