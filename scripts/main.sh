#!/usr/bin/env bash
# Sets everything up, then runs the example tour of zolva.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for example in examples/*.py; do
  echo "== $example"
  .venv/bin/python "$example"
done
