#!/usr/bin/env bash
# Builds the documentation site into build/docs/html/ and checks it: sets everything up,
# installs the build of zolva with the documentation tools (requirements-docs.txt) into
# .venv-docs, runs the examples of the pages, then Sphinx with warnings as errors (every
# gallery example runs; a failing one fails the build), then a check of the built pages
# for broken internal links and anchors, missing images and empty pages.
# The documentation tools need Python 3.11 or newer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

if [ ! -x .venv-docs/bin/python ]; then
  echo "docs: creating .venv-docs"
  "${PYTHON:-python3}" -m venv .venv-docs
fi
stamp=.venv-docs/.requirements-docs.sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  echo "docs: installing the documentation tools into .venv-docs"
  .venv-docs/bin/python -m pip install -q --disable-pip-version-check -r requirements-docs.txt
  sha256sum requirements-docs.txt > "$stamp"
fi

# The wheel of the build setup.sh just brought up to date: the same compiled module.
.venv/bin/python -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
  -w build/wheelhouse-docs .
wheel=$(ls -t build/wheelhouse-docs/zolva-*.whl | head -n 1)
.venv-docs/bin/python -m pip install -q --disable-pip-version-check --force-reinstall --no-deps \
  "$wheel"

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
