#!/usr/bin/env bash
# The build folder for $CVN_SANITIZE: build, build-asan or build-tsan.
case "${CVN_SANITIZE:-}" in
  "") echo build ;;
  address) echo build-asan ;;
  thread) echo build-tsan ;;
  *) echo "CVN_SANITIZE must be empty, address or thread" >&2; exit 1 ;;
esac
