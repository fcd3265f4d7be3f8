#!/usr/bin/env bash
# Runs bench_idle inside a private sound server (see its source):
#   bench/idle.sh [bench_idle's options: --seconds=30 --settle=5 --restart]
# with the build in CVN_BUILD_DIR (default build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CVN_BUILD_DIR:-$here/build}"
exec bash "$here/tests/soundserver/pulse_session.sh" "$build/bench/bench_idle" "$@"
