#!/usr/bin/env bash
# Builds the distributions and checks them: a wheel repaired by auditwheel into a
# manylinux wheel that carries what its OpenBLAS needs, installed into a fresh venv where
# the whole pytest suite runs against it; and an sdist that builds into a wheel again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null

stamp=.venv/.requirements-release.sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  .venv/bin/python -m pip install -q --disable-pip-version-check -r requirements-release.txt
  sha256sum requirements-release.txt > "$stamp"
fi

out=build/dist
rm -rf "$out" && mkdir -p "$out"
export PATH="$PWD/.venv/bin:$PATH"

echo "== wheel"
python -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps -w "$out/raw" .
auditwheel repair -w "$out/wheelhouse" "$out"/raw/zolva-*.whl
wheel=$(ls "$out"/wheelhouse/zolva-*manylinux*.whl)
# grep reads the whole listing: with -q it could stop early, and under pipefail the
# SIGPIPE of unzip would fail the check.
# OpenBLAS is linked into the module; the repaired wheel carries the Fortran runtime it needs.
unzip -l "$wheel" | grep "zolva.libs/libgfortran" >/dev/null || { echo "libgfortran is not in $wheel" >&2; exit 1; }
if unzip -l "$wheel" | grep "zolva.libs/libopenblas" >/dev/null; then
  echo "$wheel carries a shared OpenBLAS: the module must link its own" >&2; exit 1
fi

echo "== the repaired wheel in a fresh venv"
python -m venv "$out/venv"
"$out/venv/bin/python" -m pip install -q --disable-pip-version-check "$wheel" "pytest>=7"
"$out/venv/bin/python" -c "import zolva; print('zolva from', zolva.__file__)"
"$out/venv/bin/python" -m pytest -q -p no:cacheprovider

echo "== sdist"
python -m build --sdist --no-isolation --outdir "$out/sdist" . >/dev/null
sdist=$(ls "$out"/sdist/zolva-*.tar.gz)
python -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
  -w "$out/from-sdist" "$sdist"
ls "$out"/from-sdist/zolva-*.whl
