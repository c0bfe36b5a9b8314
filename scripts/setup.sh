#!/usr/bin/env bash
# Installs what is missing (Debian packages, the .venv with the build and test
# dependencies) and builds and installs zolva into .venv. Safe to run again: each step
# is skipped or incremental when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

system_packages=(libopenblas-dev liblapack-dev libopenblas-serial-dev)
missing=()
for package in "${system_packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "setup: installing ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "setup: zolva needs these system packages; install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

python=${PYTHON:-python3}
if [ ! -x .venv/bin/python ]; then
  echo "setup: creating .venv"
  "$python" -m venv .venv
fi

# Python dependencies, reinstalled only when the requirement list changes.
stamp=.venv/.requirements-dev.sha256
if ! sha256sum --status -c "$stamp" 2>/dev/null; then
  echo "setup: installing Python dependencies"
  .venv/bin/python -m pip install -q --disable-pip-version-check -r requirements-dev.txt
  sha256sum requirements-dev.txt > "$stamp"
fi

# The build directory under build/ is kept, so a rebuild only compiles what changed.
echo "setup: building zolva"
ZOLVA_WERROR=${ZOLVA_WERROR:-OFF} .venv/bin/python -m pip install -q --disable-pip-version-check \
  --no-build-isolation --no-deps .
