#!/usr/bin/env bash
# Sets everything up, then runs the benchmark (bench/README.md); arguments go to
# bench/run.py, for example --slow, --no-cpp, --blas-threads 1 or --json PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
.venv/bin/python bench/run.py "$@"
