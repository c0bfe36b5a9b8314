#!/usr/bin/env bash
# Runs the fuzzing harness against the zolva installed in .venv: scripts/fuzz.sh [RUNS]
# [LIBFUZZER FLAGS...]. RUNS defaults to 200000. Installs atheris into .venv if missing;
# does not build zolva (scripts/setup.sh does). Crash and finding inputs are written to
# build/fuzz/, the internal-error diagnostics of the module to build/fuzz/stderr.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200000}"
shift $(( $# > 0 ? 1 : 0 ))

if [[ ! -x .venv/bin/python ]]; then
  echo "no .venv: run scripts/setup.sh first" >&2
  exit 1
fi
if ! .venv/bin/python -c "import atheris" 2>/dev/null; then
  .venv/bin/python -m pip install --quiet -r fuzz/requirements.txt
fi

mkdir -p build/fuzz
harness="$PWD/fuzz/fuzz_zolva.py"
cd build/fuzz
# Every InternalError writes one diagnostic line to stderr; the fuzzer's own report is at
# the end of the log.
status=0
../../.venv/bin/python "$harness" -atheris_runs="$runs" "$@" 2>stderr.log || status=$?
grep -v '^zolva: internal error:' stderr.log | tail -n 40
exit "$status"
