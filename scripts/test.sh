#!/usr/bin/env bash
# Builds Corvalen 3 and runs every test, headless. Exit status non-zero on any
# failure; CTest's summary line comes last. CVN_SANITIZE=address (or thread)
# builds and runs the tests in build-asan/ (build-tsan/) with the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

# A private home, runtime folder and data folder for the tests.
scratch="$(mktemp -d -t cvn3-tests-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"

export QT_QPA_PLATFORM=offscreen
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config"
export TMPDIR="$scratch/tmp"
unset DISPLAY WAYLAND_DISPLAY

cd "$(bash scripts/build_dir.sh)"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
