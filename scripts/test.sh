#!/usr/bin/env bash
# Sets everything up, then runs every test: the C++ tests of core pieces that Python
# cannot reach, the pytest suite against the installed module (NumPy 2), and the pytest
# suite again with NumPy 1.26 in a second venv.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export PATH="$PWD/.venv/bin:$PATH"
cmake -S . -B build/cpp-tests -G Ninja -DZOLVA_PYTHON=OFF -DZOLVA_CPP_TESTS=ON \
  -DZOLVA_WERROR="${ZOLVA_WERROR:-OFF}" >/dev/null
cmake --build build/cpp-tests
ctest --test-dir build/cpp-tests --output-on-failure

python -m pytest "$@"
scripts/test_numpy1.sh "$@"
