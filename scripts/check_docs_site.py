"""Checks a built HTML site as a reader would meet it: python check_docs_site.py HTML_DIR.

Every internal link (a, link, script, img) must lead to a file of the site, every
#anchor to an id on the target page, every image to a non-empty file, and every page must
show some text in its main part. The site must work offline: no page loads a script or a
stylesheet from another host, and a page with math loads MathJax from the site itself.
No navigation block (<nav>) is empty. Prints each fault and exits 1 if there is any.
"""

from __future__ import annotations

import html.parser
import pathlib
import sys
import urllib.parse

# Pages whose content is filled in by JavaScript.
SCRIPTED_PAGES = {"search.html"}
MIN_WORDS = 20
# Text that a reader does not see as the page's content.
SKIPPED = {"script", "style", "nav"}
# Link relations whose target the browser fetches as the page loads.
LOADED_RELATIONS = {"stylesheet", "preload", "modulepreload"}


class Page(html.parser.HTMLParser):
    """The ids, the references and the words of the main part of one HTML page."""

    def __init__(self) -> None:
        super().__init__(convert_charrefs=True)
        self.ids: set[str] = set()
        self.links: list[str] = []  # href or src, as written
        self.images: list[str] = []
        self.loads: list[str] = []  # scripts and stylesheets the browser fetches
        self.has_math = False
        self.empty_navs: list[str] = []  # the label of each <nav> without a link
        self.words = 0
        self._navs: list[list] = []  # of each open <nav>: its label and its number of links
        self._in_main = 0
        self._in_skipped = 0

    def handle_starttag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        found = {key: value or "" for key, value in attrs}
        if found.get("id"):
            self.ids.add(found["id"])
        if tag == "a" and found.get("name"):
            self.ids.add(found["name"])
        if tag in ("a", "link") and "href" in found:
            self.links.append(found["href"])
        if tag == "link" and LOADED_RELATIONS & set(found.get("rel", "").lower().split()):
            self.loads.append(found.get("href", ""))
        if tag == "script" and "src" in found:
            self.links.append(found["src"])
            self.loads.append(found["src"])
        if tag == "img":
            self.images.append(found.get("src", ""))
        if "math" in found.get("class", "").split():
            self.has_math = True
        if tag == "a" and found.get("href"):
            for nav in self._navs:
                nav[1] += 1
        if tag == "nav":
            self._navs.append([found.get("aria-label") or found.get("id") or "unnamed", 0])
        self._open(tag, 1)

    def handle_endtag(self, tag: str) -> None:
        if tag == "nav" and self._navs:
            label, links = self._navs.pop()
            if not links:
                self.empty_navs.append(label)
        self._open(tag, -1)

    def mathjax_is_local(self) -> bool:
        return any(internal(src) and "mathjax" in src.lower() for src in self.loads)

    def _open(self, tag: str, step: int) -> None:
        if tag == "main":
            self._in_main += step
        elif tag in SKIPPED:
            self._in_skipped += step

    def handle_data(self, data: str) -> None:
        if self._in_main > 0 and self._in_skipped <= 0:
            self.words += len(data.split())


def internal(reference: str) -> bool:
    parts = urllib.parse.urlsplit(reference)
    return not parts.scheme and not parts.netloc


def site_pages(root: pathlib.Path) -> list[pathlib.Path]:
    """The pages, without the theme's templates and copies under _static and the like."""
    return [
        path
        for path in sorted(root.rglob("*.html"))
        if not any(part.startswith("_") for part in path.relative_to(root).parts[:-1])
    ]


def check(root: pathlib.Path) -> list[str]:
    pages = {path: Page() for path in site_pages(root)}
    for path, page in pages.items():
        page.feed(path.read_text(encoding="utf-8"))
        page.close()

    faults = []
    for path, page in pages.items():
        name = path.relative_to(root).as_posix()
        if path.name not in SCRIPTED_PAGES and page.words < MIN_WORDS:
            faults.append(f"{name}: empty page ({page.words} words in its main part)")
        for label in page.empty_navs:
            faults.append(f"{name}: empty navigation ({label})")
        for reference in dict.fromkeys(page.loads):
            if not internal(reference):
                faults.append(f"{name}: loads {reference} from another host")
        if page.has_math and not page.mathjax_is_local():
            faults.append(f"{name}: shows math but loads no MathJax of the site")
        for reference in dict.fromkeys(page.links + page.images):
            if not reference:
                faults.append(f"{name}: empty link or image source")
                continue
            if not internal(reference):
                continue
            parts = urllib.parse.urlsplit(reference)
            target = path
            if parts.path:
                target = (path.parent / urllib.parse.unquote(parts.path)).resolve()
                if target.is_dir():
                    target = target / "index.html"
            if not target.is_file():
                faults.append(f"{name}: {reference} leads to no file")
            elif reference in page.images and target.stat().st_size == 0:
                faults.append(f"{name}: image {reference} is an empty file")
            elif parts.fragment and target.suffix == ".html":
                anchor = urllib.parse.unquote(parts.fragment)
                if anchor not in pages.get(target, Page()).ids:
                    faults.append(f"{name}: {reference} names no anchor of its page")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    if not (root / "index.html").is_file():
        print(f"no index.html in {root}", file=sys.stderr)
        return 1
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"checked {len(site_pages(root))} pages: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
