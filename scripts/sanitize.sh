#!/usr/bin/env bash
# Builds zolva with AddressSanitizer and UndefinedBehaviorSanitizer into build/sanitize and
# runs the whole pytest suite (and the C++ tests) against that build. Any report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null

export PATH="$PWD/.venv/bin:$PATH"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLVA_SANITIZE=ON \
  -DZOLVA_CPP_TESTS=ON -DZOLVA_WERROR="${ZOLVA_WERROR:-OFF}" \
  -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
cmake --build build/sanitize

# Python itself is not instrumented: the ASan runtime must be loaded first, and the
# interpreter's deliberate leaks at exit are not ours to report. libstdc++ is preloaded
# too, so that ASan finds the C++ runtime's __cxa_throw it intercepts.
export LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ZOLVA_SANITIZED=1
ctest --test-dir build/sanitize --output-on-failure
PYTHONPATH="$PWD/build/sanitize/binding" python -c \
  "import zolva, sys; assert zolva.__file__.startswith('$PWD/build/sanitize'), zolva.__file__"
PYTHONPATH="$PWD/build/sanitize/binding" python -m pytest -q -p no:cacheprovider "$@"
