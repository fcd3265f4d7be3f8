#!/usr/bin/env bash
# Configures and builds Corvalen 3 into build/ (the portable layout lives in
# build/portable/). Installs the needed Debian packages first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths inside the checkout are hashed relative to it, so another clone of the
# same sources (a second work tree, a CI clone) reuses the cached objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build build --parallel "${CVN_JOBS:-$(nproc)}"
