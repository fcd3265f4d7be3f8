#!/usr/bin/env bash
# Two starts of the built program on one data folder: the first shows its
# home page; the second must end at once (the first brings its window
# forward), say so on standard error, and neither log the user in again
# nor change any file of the data folder. The first then ends as the
# session asks and saves.
# Arguments: the program, its bundled-files folder.
set -u
exe="$1"
share="$(realpath "$2")"
scratch="$(mktemp -d)"
first=""
trap '[ -n "$first" ] && kill -KILL "$first" 2>/dev/null; rm -rf "$scratch"' EXIT
. "$(dirname "$0")/installed_copy.sh"
export QT_QPA_PLATFORM=offscreen
log="$data/logs/debug_logs.txt"

"$scratch/inst/bin/cvn3" &
first=$!
shown=0
for _ in $(seq 1 600); do
  if [ -f "$log" ] && grep -q "LoadUserTabs end" "$log"; then
    shown=1
    break
  fi
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
if [ "$shown" != 1 ]; then
  echo "the first copy did not show its home page"
  [ -f "$log" ] && cat "$log"
  exit 1
fi
sleep 1  # the rest of the start-up

# Every file of the data folder but the first copy's own log, with its bytes.
snapshot() {
  (cd "$data" && find . -path ./logs -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
}
before="$(snapshot)"
logins="$(grep -c "Login begin" "$log")"
starts="$(grep -c "CVN3 started" "$log")"

rc=0
timeout 20 "$scratch/inst/bin/cvn3" 2>"$scratch/second.err" || rc=$?
if [ "$rc" != 0 ]; then
  echo "the second copy exited with $rc (124: it did not end)"
  cat "$scratch/second.err"
  exit 1
fi
# It says where it was started from why it ended.
if ! grep -qF "cvn3: Corvalen 3 is already running with the data folder $data/ (process $first): its window comes forward." \
  "$scratch/second.err"; then
  echo "the second copy did not say that it handed over to the first:"
  cat "$scratch/second.err"
  exit 1
fi
after="$(snapshot)"
if [ "$before" != "$after" ]; then
  echo "the second copy changed the data folder:"
  diff <(echo "$before") <(echo "$after")
  exit 1
fi
if [ "$(grep -c "Login begin" "$log")" != "$logins" ] || [ "$(grep -c "CVN3 started" "$log")" != "$starts" ]; then
  echo "the second copy started or logged in:"
  cat "$log"
  exit 1
fi
if ! kill -0 "$first" 2>/dev/null; then
  echo "the first copy ended"
  exit 1
fi

kill -TERM "$first"
rc=0
wait "$first" || rc=$?
first=""
if [ "$rc" != 0 ]; then
  echo "the first copy exited with $rc"
  cat "$log"
  exit 1
fi
echo "a second copy on the same data folder ended and changed nothing"
