#!/usr/bin/env bash
# Builds the documentation site into build/docs/html/ and checks it: sets everything up,
# installs the build of zolva with the documentation tools (requirements-docs.txt) into
# .venv-docs, runs the examples of the pages, then Sphinx with warnings as errors (every
# gallery example runs; a failing one fails the build), then a check of the built pages
# for broken internal links and anchors, missing images, empty pages and empty
# navigation, and for scripts or stylesheets from another host (the site works offline).
# The documentation tools need Python 3.11 or newer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

scripts/side_venv.sh docs requirements-docs.txt

echo "== the examples of the pages"
.venv/bin/python -m pytest -q -p no:cacheprovider tests/test_docs_pages.py

echo "== sphinx"
# The gallery is generated afresh, so every example runs and none of a removed one stays.
rm -rf docs/auto_gallery
export MPLBACKEND=Agg
.venv-docs/bin/python -m sphinx -b html -W --keep-going -q -d build/docs/doctrees \
  docs build/docs/html

echo "== the built site"
.venv-docs/bin/python scripts/check_docs_site.py build/docs/html
