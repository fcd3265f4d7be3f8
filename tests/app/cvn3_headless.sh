#!/usr/bin/env bash
# Starts the built program headless from an installation of its own with a
# fresh data folder, waits for the home page in its "Home" tab, asks it to end
# as the session does, and expects exit code 0 with the tabs saved.
# Arguments: the program, its bundled-files folder.
set -u
exe="$1"
share="$(realpath "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/installed_copy.sh"
export QT_QPA_PLATFORM=offscreen
log="$data/logs/debug_logs.txt"

"$scratch/inst/bin/cvn3" &
pid=$!
shown=0
for _ in $(seq 1 600); do
  if [ -f "$log" ] && grep -q "(TCvnHome)" "$log" && grep -q "LoadUserTabs end" "$log"; then
    shown=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$shown" != 1 ]; then
  echo "the home page was not shown"
  kill -KILL "$pid" 2>/dev/null
  [ -f "$log" ] && cat "$log"
  exit 1
fi
sleep 1  # the rest of the start-up
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
if [ "$rc" != 0 ]; then
  echo "cvn3 exited with $rc"
  cat "$log"
  exit 1
fi
if ! grep -q "<Home" "$data/users/unreg/user.cfg"; then
  echo "the Home tab was not saved"
  cat "$data/users/unreg/user.cfg"
  exit 1
fi
echo "cvn3 showed its home page and closed"
