#!/usr/bin/env bash
# Builds Corvalen 3 and starts it from the portable layout build/portable/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/portable/bin/cvn3
