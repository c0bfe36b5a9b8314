#!/usr/bin/env bash
# Brings the venv .venv-NAME up to date beside .venv: the packages of REQUIREMENTS
# (reinstalled only when that list changes) and the wheel of the build that
# scripts/setup.sh last brought up to date, so both venvs run the same compiled module.
#   scripts/side_venv.sh NAME REQUIREMENTS
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
requirements=$2
venv=.venv-$name

if [ ! -x "$venv/bin/python" ]; then
  echo "$name: creating $venv"
  "${PYTHON:-python3}" -m venv "$venv"
fi
stamp=$venv/.$(basename "$requirements" .txt).sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  echo "$name: installing $requirements into $venv"
  "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$requirements"
  sha256sum "$requirements" > "$stamp"
fi

.venv/bin/python -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
  -w "build/wheelhouse-$name" .
wheel=$(ls -t "build/wheelhouse-$name"/zolva-*.whl | head -n 1)
"$venv/bin/python" -m pip install -q --disable-pip-version-check --force-reinstall --no-deps \
  "$wheel"
