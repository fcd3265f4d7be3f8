#!/usr/bin/env bash
# Inside an X server: starts the program, waits until its main window names
# its class, prints that WM_CLASS line and ends the program with SIGTERM.
#   window_class.sh PROGRAM CLASS
exe="$1" class="$2"
"$exe" >/dev/null 2>&1 &
pid=$!
found=""
for _ in $(seq 1 300); do
  for w in $(xwininfo -root -tree 2>/dev/null | grep -o '^ *0x[0-9a-f]*'); do
    line="$(xprop -id "$w" WM_CLASS 2>/dev/null)"
    if grep -qF "\"$class\"" <<<"$line"; then
      found="$line"
      break 2
    fi
  done
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
echo "${found:-no window of class $class}"
kill -TERM "$pid" 2>/dev/null
wait "$pid"
