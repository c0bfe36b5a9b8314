#!/usr/bin/env bash
# Runs the fuzzing harness against the zolva installed in .venv: scripts/fuzz.sh [RUNS]
# [LIBFUZZER FLAGS...]. RUNS defaults to 200000 single calls (fuzz/fuzz_zolva.py); then
# ZOLVA_FUZZ_EVENT_RUNS (default 2000) inputs under threads, fork and signals
# (fuzz/fuzz_events.py; ZOLVA_FUZZ_EVENTS picks the modes). Installs atheris into .venv if
# missing; does not build zolva (scripts/setup.sh does). Crash and finding inputs are
# written to build/fuzz/, the internal-error diagnostics of the module to
# build/fuzz/stderr.log and build/fuzz/stderr-events.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200000}"
event_runs="${ZOLVA_FUZZ_EVENT_RUNS:-2000}"
shift $(( $# > 0 ? 1 : 0 ))

if [[ ! -x .venv/bin/python ]]; then
  echo "no .venv: run scripts/setup.sh first" >&2
  exit 1
fi
if ! .venv/bin/python -c "import atheris" 2>/dev/null; then
  .venv/bin/python -m pip install --quiet -r fuzz/requirements.txt
fi

mkdir -p build/fuzz
fuzz_dir="$PWD/fuzz"
cd build/fuzz
# Every InternalError writes one diagnostic line to stderr; the fuzzer's own report is at
# the end of the log.
status=0
../../.venv/bin/python "$fuzz_dir/fuzz_zolva.py" -atheris_runs="$runs" "$@" 2>stderr.log \
  || status=$?
grep -v '^zolva: internal error:' stderr.log | tail -n 40
if [[ "$status" -ne 0 ]]; then
  exit "$status"
fi
../../.venv/bin/python "$fuzz_dir/fuzz_events.py" -atheris_runs="$event_runs" "$@" \
  2>stderr-events.log || status=$?
grep -v '^zolva: internal error:' stderr-events.log | tail -n 40
exit "$status"
