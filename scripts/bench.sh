#!/usr/bin/env bash
# Sets everything up, installs the build of zolva with its peers (PennyLane, QuTiP) into
# the benchmark venv .venv-bench, then runs the benchmark (bench/README.md) there;
# arguments go to bench/run.py, for example --slow, --no-cpp, --blas-threads 1 or --json PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

if [ ! -x .venv-bench/bin/python ]; then
  echo "bench: creating .venv-bench"
  "${PYTHON:-python3}" -m venv .venv-bench
fi
stamp=.venv-bench/.requirements-bench.sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  echo "bench: installing the peers into .venv-bench"
  .venv-bench/bin/python -m pip install -q --disable-pip-version-check -r requirements-bench.txt
  sha256sum requirements-bench.txt > "$stamp"
fi

# The wheel of the build setup.sh just brought up to date: the same compiled module.
.venv/bin/python -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
  -w build/wheelhouse-bench .
wheel=$(ls -t build/wheelhouse-bench/zolva-*.whl | head -n 1)
.venv-bench/bin/python -m pip install -q --disable-pip-version-check --force-reinstall --no-deps \
  "$wheel"
.venv-bench/bin/python bench/run.py "$@"
