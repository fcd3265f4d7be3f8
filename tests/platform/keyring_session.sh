#!/usr/bin/env bash
# Runs a keyring test program inside a private session bus with a throw-away
# keyring daemon, unlocked with a throw-away password, in a private home.
# Never with a display: a locked keyring would wait for a prompt.
set -euo pipefail
scratch="$(mktemp -d -t cvn3-keyring-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- bash -c '
  printf "%s" throwaway | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  "$@"' keyring "$@"
