#!/usr/bin/env bash
# Configures and builds Corvalen 3 into build/ (the portable layout lives in
# build/portable/). Installs the needed Debian packages first.
# CVN_SANITIZE=address|thread: a sanitizer build in build-asan/ or build-tsan/.
# CC=clang CXX=clang++: a clang build in build-clang/ (build-clang-asan/ …).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

source scripts/ccache_env.sh
# CVN_SANITIZE=address (or thread) builds into build-asan (build-tsan) with
# the sanitizers on.
build_dir="$(bash scripts/build_dir.sh)"
sanitize=()
[ -n "${CVN_SANITIZE:-}" ] && sanitize=(-DCVN_SANITIZE="$CVN_SANITIZE")
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${sanitize[@]}" "$@"
fi
cmake --build "$build_dir" --parallel "${CVN_JOBS:-$(nproc)}"
