#!/usr/bin/env bash
# The build folder for $CVN_SANITIZE: build, build-asan or build-tsan; with
# CXX naming clang (CXX=clang++), build-clang, build-clang-asan or
# build-clang-tsan, so that the two compilers never share a folder.
folder=build
case "$(basename -- "${CXX:-}")" in
  clang*) folder=build-clang ;;
esac
case "${CVN_SANITIZE:-}" in
  "") echo "$folder" ;;
  address) echo "$folder-asan" ;;
  thread) echo "$folder-tsan" ;;
  *) echo "CVN_SANITIZE must be empty, address or thread" >&2; exit 1 ;;
esac
