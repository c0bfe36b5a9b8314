#!/usr/bin/env bash
# Sets everything up, installs the build of zolva with its peers (PennyLane, QuTiP) into
# the benchmark venv .venv-bench, then runs the benchmark (bench/README.md) there;
# arguments go to bench/run.py, for example --slow, --no-cpp, --blas-threads 1 or --json PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

scripts/side_venv.sh bench requirements-bench.txt
.venv-bench/bin/python bench/run.py "$@"
