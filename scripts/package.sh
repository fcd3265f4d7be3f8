#!/usr/bin/env bash
# Builds Corvalen 3 for release in build-release/ (no tests, no benchmarks)
# and writes its Debian package build/corvalen3_<version>_<arch>.deb.
# Installs the needed Debian packages first. CVN_JOBS=N caps the build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

source scripts/ccache_env.sh
if [ ! -f build-release/CMakeCache.txt ]; then
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCVN_BUILD_TESTS=OFF -DCVN_BUILD_BENCH=OFF "$@"
fi
cmake --build build-release --parallel "${CVN_JOBS:-$(nproc)}"
deb="$(bash scripts/make_deb.sh build-release build)"
echo "Package: $deb"
