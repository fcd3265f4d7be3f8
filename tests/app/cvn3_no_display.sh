#!/usr/bin/env bash
# The built program started where there is no display for its window (no
# X server at DISPLAY, none set at all): it says so on standard error and
# ends with exit code 1, without the toolkit's abort, and writes nothing
# into the data folder but its folders.
# Arguments: the program, its bundled-files folder.
set -u
exe="$1"
share="$(realpath "$2")"
ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so >/dev/null 2>&1 ||
  { echo "the toolkit's X11 platform is missing"; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/installed_copy.sh"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# A display number no X server has: one without a lock file.
free=90
while [ -e "/tmp/.X$free-lock" ] || [ -e "/tmp/.X11-unix/X$free" ]; do free=$((free + 1)); done
for display in ":$free" ""; do
  rc=0
  DISPLAY="$display" timeout 60 "$scratch/inst/bin/cvn3" 2>"$scratch/err" || rc=$?
  if [ "$rc" != 1 ]; then
    echo "with DISPLAY=$display the start exited with $rc, not 1:"
    cat "$scratch/err"
    exit 1
  fi
  if ! grep -qF "cvn3: Corvalen 3 cannot start: no display could be opened for its window (DISPLAY=$display, WAYLAND_DISPLAY=)." \
    "$scratch/err"; then
    echo "with DISPLAY=$display the start did not say why it ended:"
    cat "$scratch/err"
    exit 1
  fi
  if [ -n "$(find "$data" -type f 2>/dev/null)" ]; then
    echo "with DISPLAY=$display the start wrote into the data folder:"
    find "$data" -type f
    exit 1
  fi
done
echo "a start without a display said why and ended with exit code 1"
