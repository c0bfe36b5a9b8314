#!/usr/bin/env bash
# Runs the pytest suite against NumPy 1.26: the module built against NumPy 2's headers
# (the wheel of .venv's build) installed into a second venv, .venv-numpy1.
set -euo pipefail
cd "$(dirname "$0")/.."

.venv/bin/python -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
  -w build/wheelhouse-numpy1 .
wheel=$(ls -t build/wheelhouse-numpy1/zolva-*.whl | head -n 1)

if [ ! -x .venv-numpy1/bin/python ]; then
  "${PYTHON:-python3}" -m venv .venv-numpy1
fi
stamp=.venv-numpy1/.requirements.sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  .venv-numpy1/bin/python -m pip install -q --disable-pip-version-check "numpy==1.26.*" "pytest>=7"
  sha256sum "$0" > "$stamp"
fi
.venv-numpy1/bin/python -m pip install -q --disable-pip-version-check --force-reinstall --no-deps "$wheel"
.venv-numpy1/bin/python -c "import numpy, zolva; print('NumPy', numpy.__version__, '| zolva from', zolva.__file__)"
.venv-numpy1/bin/python -m pytest -q -p no:cacheprovider "$@"
