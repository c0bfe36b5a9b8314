"""Sphinx configuration of zolva's documentation site (built by scripts/docs.sh)."""

import importlib.metadata
import pathlib
import sys

DOCS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS / "_ext"))

project = "zolva"
author = "the zolva developers"
copyright = "the zolva developers"
release = version = importlib.metadata.version("zolva")

extensions = [
    "sphinx.ext.autodoc",
    "numpydoc",
    "myst_parser",
    "sphinx_gallery.gen_gallery",
    "zolva_docs",
]

source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build", "auto_gallery/*.ipynb", "auto_gallery/*.py"]
nitpicky = False
smartquotes = False

autodoc_typehints = "none"
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False

sphinx_gallery_conf = {
    "examples_dirs": "../examples/gallery",
    "gallery_dirs": "auto_gallery",
    "filename_pattern": r"/plot_",
    # Every example runs at build time; any failure fails the build.
    "plot_gallery": "True",
    "abort_on_example_error": False,
    "only_warn_on_example_error": False,
    "image_scrapers": ("matplotlib",),
    "download_all_examples": False,
    "write_computation_times": False,
    "remove_config_comments": True,
}

html_theme = "pydata_sphinx_theme"
html_title = f"zolva {release}"
html_theme_options = {
    "navbar_align": "left",
    "show_toc_level": 2,
    "navigation_with_keys": False,
    "secondary_sidebar_items": ["page-toc"],
    "footer_start": ["copyright"],
    "footer_end": ["sphinx-version"],
    # Nothing below the navigation: the theme's default is a Read the Docs ad slot.
    "primary_sidebar_end": [],
}
# The navigation of the current section; zolva_docs drops it where the section has no pages.
html_sidebars = {"**": ["sidebar-nav-bs.html"]}
html_static_path = ["_static"]
html_css_files = ["zolva.css"]
html_show_sourcelink = False
html_domain_indices = False
