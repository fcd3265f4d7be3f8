#!/usr/bin/env bash
# Runs bench_sound_holes inside a private sound server (see its source).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
exec bash "$here/tests/soundserver/pulse_session.sh" "$build/bench/bench_sound_holes"
