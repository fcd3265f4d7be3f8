#!/usr/bin/env bash
# Starts the built program headless from an installation of its own on a
# data folder with 12,000 drills and a stored drill tab, asks it to end as
# the session does (SIGTERM) as soon as it logs the user in, and expects it
# gone within 30 s with exit code 0, every drill file and both tab records
# as they were.
# Arguments: the program, its bundled-files folder.
set -u
exe="$1"
share="$(realpath "$2")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/installed_copy.sh"
export QT_QPA_PLATFORM=offscreen
log="$data/logs/debug_logs.txt"
user="$data/users/unreg"
drills="$user/drills/WJN"
mkdir -p "$drills"

count=12000
first=""
for ((i = 0; i < count; i++)); do
  printf -v guid 'WJN2020%010d%03d' "$i" $((100 + i % 900))
  [ -z "$first" ] && first="$guid"
  printf '<WJN>\n\t<info>\n\t\t<type>WJN</type>\n\t\t<title>Drill %d</title>\n\t\t<guid>%s</guid>\n\t</info>\n\t<Instrument>\n\t\t<Name>Bass</Name>\n\t</Instrument>\n</WJN>\n' \
    "$i" "$guid" > "$drills/$guid.cvn3"
done
printf '<user>\n\t<tabs active="Home">\n\t\t<Home/>\n\t\t<DRILL:%s/>\n\t</tabs>\n</user>\n' "$first" \
  > "$user/user.cfg"
before="$(cat "$drills"/*.cvn3 | md5sum)"

"$scratch/inst/bin/cvn3" &
pid=$!
asked=0
for _ in $(seq 1 1200); do
  if [ -f "$log" ] && grep -q "Login begin" "$log"; then
    asked=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ "$asked" != 1 ]; then
  echo "the program did not log the user in"
  kill -KILL "$pid" 2>/dev/null
  [ -f "$log" ] && cat "$log"
  exit 1
fi
kill -TERM "$pid"
gone=0
for tenth in $(seq 1 300); do
  if ! kill -0 "$pid" 2>/dev/null; then
    gone=1
    break
  fi
  sleep 0.1
done
if [ "$gone" != 1 ]; then
  echo "the program was still running 30 s after SIGTERM"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  tail -20 "$log"
  exit 1
fi
rc=0
wait "$pid" || rc=$?
if [ "$rc" != 0 ]; then
  echo "cvn3 exited with $rc"
  tail -20 "$log"
  exit 1
fi
after="$(cat "$drills"/*.cvn3 | md5sum)"
files="$(find "$drills" -name '*.cvn3' | wc -l)"
if [ "$files" != "$count" ] || [ "$after" != "$before" ]; then
  echo "the drill files changed: $files of $count left"
  exit 1
fi
if ! grep -q "<Home" "$user/user.cfg" || ! grep -q "<DRILL:$first" "$user/user.cfg"; then
  echo "the tab records were not kept"
  cat "$user/user.cfg"
  exit 1
fi
if grep -q "UserDrills: the program is asked to end" "$log"; then
  echo "cvn3 ended within $((tenth / 10)).$((tenth % 10)) s of SIGTERM, its drills' load cut short"
else
  echo "cvn3 ended within $((tenth / 10)).$((tenth % 10)) s of SIGTERM, after its drills' load"
fi
