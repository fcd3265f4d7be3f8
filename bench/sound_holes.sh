#!/usr/bin/env bash
# Runs bench_sound_holes inside a private sound server (see its source):
#   bench/sound_holes.sh [seconds per program, 600] [busy threads, "0,6"]
# with the build in CVN_BUILD_DIR (default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CVN_BUILD_DIR:-$here/build}"
exec bash "$here/tests/soundserver/pulse_session.sh" "$build/bench/bench_sound_holes" "$@"
