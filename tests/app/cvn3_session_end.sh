#!/usr/bin/env bash
# The built program in a real X session (a private Xvfb, the xcb platform),
# ended as a desktop session ends it: the user changes a setting (the dark
# theme, on the settings page), then
#   display       the X server ends (a logout, a crashed display server),
#   hangup        the terminal it was started from closes (SIGHUP),
# and the same two on a full disk (a small file system of its own that a
# file fills before the change; room comes back after the end):
#   display-full  hangup-full
# and on Wayland (a private headless Weston, the wayland platform):
#   compositor    the compositor ends; the change is the window's placement
#                 that the close writes (nothing here clicks on Wayland)
# Expected each time: the program is gone within 10 s, the change is in
# config.xml, the data folder's lock owner file is gone, and a new start on
# another display logs the user in at once; after a full disk that start
# also tells what the end could save only in the room it keeps for that.
# Arguments: the program, its bundled-files folder, the case.
# The full-disk cases need a mount of their own (root, or a user
# namespace); without one they are skipped (exit 77).
set -u
exe="$1"
share="$(realpath "$2")"
case="$3"
full=0
[ "${case%-full}" != "$case" ] && full=1

if [ "$full" = 1 ] && [ -z "${CVN_END_TEST_NS:-}" ]; then
  # Again in a mount namespace of its own, where a small tmpfs may be made.
  export CVN_END_TEST_NS=1
  if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private bash "$0" "$@"
  fi
  if unshare --user --map-root-user --mount --propagation private true 2>/dev/null; then
    exec unshare --user --map-root-user --mount --propagation private bash "$0" "$@"
  fi
  echo "skipped: no mount namespace for a small file system"
  exit 77
fi

wayland=0
[ "$case" = compositor ] && wayland=1
if [ "$wayland" = 1 ]; then
  command -v weston >/dev/null || { echo "weston is missing (scripts/setup.sh installs it)"; exit 1; }
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    { echo "the toolkit's Wayland platform is missing (scripts/setup.sh installs qt6-wayland)"; exit 1; }
else
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/setup.sh installs it)"; exit 1; }
  command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/setup.sh installs it)"; exit 1; }
fi

scratch="$(mktemp -d)"
pids=()
cleanup() {
  exec 2>/dev/null
  for p in "${pids[@]}"; do kill -KILL "$p"; done
  wait
  [ "$full" = 1 ] && umount "$scratch/home/.local/share" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/inst/bin" "$scratch/inst/share" "$scratch/home/.local/share" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
cp "$exe" "$scratch/inst/bin/cvn3"
ln -s "$share" "$scratch/inst/share/corvalen3"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
export XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export QT_QPA_PLATFORM=xcb
[ "$wayland" = 1 ] && export QT_QPA_PLATFORM=wayland
unset WAYLAND_DISPLAY DISPLAY SESSION_MANAGER
if [ "$full" = 1 ]; then
  mount -t tmpfs -o size=16m tmpfs "$XDG_DATA_HOME" || { echo "skipped: no tmpfs mount"; exit 77; }
fi
data="$XDG_DATA_HOME/Corvalen 3"
log="$data/logs/debug_logs.txt"
owner="$data/cvn3.lock.owner"

fail() {
  echo "$case: $*"
  [ -f "$log" ] && tail -40 "$log"
  [ -f "$scratch/out" ] && cat "$scratch/out"
  exit 1
}

# A private X server; its display number in $display.
start_x() {
  local fifo="$scratch/displayfd.$1"
  : > "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xpid=$!
  pids+=("$xpid")
  display=""
  for _ in $(seq 1 100); do
    display="$(tr -dc 0-9 < "$fifo")"
    [ -n "$display" ] && break
    sleep 0.05
  done
  [ -n "$display" ] || fail "Xvfb did not start"
}

# A private display, X or Wayland; what the program is started with in $show.
start_display() {
  if [ "$wayland" = 1 ]; then
    weston --backend=headless-backend.so --socket="wl-$1" --width=1280 --height=800 \
      --idle-time=0 >"$scratch/weston.$1" 2>&1 &
    xpid=$!
    pids+=("$xpid")
    for _ in $(seq 1 100); do
      [ -S "$XDG_RUNTIME_DIR/wl-$1" ] && break
      sleep 0.05
    done
    [ -S "$XDG_RUNTIME_DIR/wl-$1" ] || fail "weston did not start: $(cat "$scratch/weston.$1")"
    show="WAYLAND_DISPLAY=wl-$1"
  else
    start_x "$1"
    show="DISPLAY=:$display"
  fi
}

# Waits (at most $2 tenths of a second) for a line of the log, the first
# one after the $3 lines of it there were (none by default).
count() {
  local n
  n="$(grep -c "$1" "$log" 2>/dev/null)"
  echo "${n:-0}"
}
wait_log() {
  for _ in $(seq 1 "$2"); do
    [ "$(count "$1")" -gt "${3:-0}" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_display 1
env "$show" "$scratch/inst/bin/cvn3" >"$scratch/out" 2>&1 &
pid=$!
pids+=("$pid")
wait_log "LoadUserTabs end" 600 || fail "the program did not show its home page"
sleep 1.5  # the rest of the start-up

if [ "$full" = 1 ]; then
  # Nothing more fits on the data folder's disk.
  dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=16k >/dev/null 2>&1
  sync
fi
if [ "$wayland" = 0 ]; then
  # Settings, then the dark theme (window coordinates of a 1280 x 800 screen).
  export DISPLAY=":$display"
  xdotool mousemove 75 221 click 1
  sleep 1
  xdotool mousemove 401 467 click 1
  sleep 1.5
  if [ "$full" = 1 ]; then
    wait_log "Could not save .*config.xml" 50 || fail "the setting's save did not fail on the full disk"
  else
    grep -q "<theme>dark</theme>" "$data/config.xml" || fail "the setting did not change (the click missed?)"
  fi
fi

case "$case" in
  display* | compositor) kill -TERM "$xpid" ;;
  hangup*) kill -HUP "$pid" ;;
esac
unset DISPLAY
ended=""
for tenth in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    ended="$tenth"
    break
  fi
  sleep 0.1
done
[ -n "$ended" ] || fail "the program was still running 10 s after the end"
wait "$pid" 2>/dev/null
[ "$full" = 1 ] && rm -f "$XDG_DATA_HOME/filler"  # room again

if [ "$wayland" = 1 ]; then
  grep -q "<main_form mx=" "$data/config.xml" || fail "the close's placement did not reach config.xml: $(cat "$data/config.xml")"
else
  grep -q "<theme>dark</theme>" "$data/config.xml" || fail "the change did not reach config.xml: $(cat "$data/config.xml")"
fi
[ -e "$owner" ] && fail "the lock owner file was left: $(cat "$owner")"
grep -q "CVN3 ended" "$log" || fail "the end is not in the log"

# A new start on another display: it logs in at once.
logins="$(count "Login end")"
start_display 2
env "$show" "$scratch/inst/bin/cvn3" >"$scratch/out" 2>&1 &
pid=$!
pids+=("$pid")
wait_log "Login end" 200 "$logins" || fail "the new start did not log in within 20 s"
if [ "$full" = 1 ]; then
  wait_log "Told: When Corvalen 3 last ended, the disk was full: .*config.xml" 50 ||
    fail "the new start did not tell what the end saved only in the room kept for it"
fi
kill -TERM "$pid"
wait "$pid" 2>/dev/null
[ -n "${CVN_END_TEST_VERBOSE:-}" ] && cat "$log"
echo "$case: the program ended within $((ended / 10)).$((ended % 10)) s with the change saved"
