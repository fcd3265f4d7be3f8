#!/usr/bin/env bash
# A long series of starts of the built program on a loaded machine, in a
# real X session (a private Xvfb, the xcb platform), as a musician starts it
# again and again: start, wait for the window, close it as the session does
# (SIGTERM, the window-shot tool's "quit") and start again at once, while
# the copy before may still be ending. Every start must either show its
# window or say why it ends, on standard error, with its exit status.
#
#   bench/start_series.sh [--starts N] [--load CPUS] [--fresh] [--gaps "S ..."]
#                         [--settle S] [--program BIN] [--keep DIR]
#
#   --starts N     how many starts (200)
#   --load CPUS    stress-ng --cpu CPUS runs beside the series (default: the
#                  number of cores; 0: no load); it is stopped at the end
#   --fresh        each start on a data folder of its own (default: one data
#                  folder for the whole series, as a user has)
#   --gaps "S ..." seconds between the close of one copy and the next start,
#                  taken in turn ("0 0 0.05 0.2 0.5 1"): the next start meets
#                  the copy before at every point of its end
#   --settle S     seconds the shown window is left before it is closed (1)
#   --program BIN  the program (build/portable/bin/cvn3)
#   --keep DIR     keep each start's standard error, log part and record in
#                  DIR (otherwise a temporary folder, removed at the end)
#   --x-resets     the X server resets when its last client has gone (as a
#                  bare X server does; a desktop's never gets there)
#
# A start is
#   shown     its window is on the screen and its log says the home page
#             is shown;
#   told      it ended and said why on standard error (a line "cvn3: ...");
#             a message box it shows is answered with Return;
#   box       it ended and said why in a message box only;
#   vanished  it ended without a window and without a word;
#   hung      none of these within 120 s (it is then killed).
# Every copy's exit status is recorded; a shown copy's must be 0.
# The figures at the end: starts, shown, told, vanished, hung, the times to
# the window (median, 90th percentile, longest), and the load (uptime).
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
starts=200
load="$(nproc)"
fresh=0
gaps="0 0 0.05 0.2 0.5 1"
settle=1
program="$here/build/portable/bin/cvn3"
keep=""
noreset=-noreset
while [ $# -gt 0 ]; do
  case "$1" in
    --x-resets) noreset=""; shift ;;
    --starts) starts="$2"; shift 2 ;;
    --load) load="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --gaps) gaps="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --program) program="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "start_series: unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "start_series: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
if [ "$load" -gt 0 ] && ! command -v stress-ng >/dev/null; then
  echo "start_series: stress-ng is missing (apt-get install stress-ng)" >&2
  exit 2
fi
[ -x "$program" ] || { echo "start_series: no program at $program" >&2; exit 2; }
share="$(realpath "$(dirname "$program")/../share/corvalen3")"

scratch="$(mktemp -d)"
out="${keep:-$scratch/series}"
mkdir -p "$out"
stresspid="" xpid=""
cleanup() {
  exec 2>/dev/null
  # Every copy of the program this series started, then the load and the
  # X server.
  for f in "$out"/*/pid; do
    [ -f "$f" ] && kill -KILL "$(cat "$f")"
  done
  [ -n "$stresspid" ] && kill -TERM "$stresspid" && wait "$stresspid"
  [ -n "$xpid" ] && kill -TERM "$xpid"
  wait
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$scratch/inst/bin" "$scratch/inst/share" "$scratch/home" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
cp "$program" "$scratch/inst/bin/cvn3"
ln -s "$share" "$scratch/inst/share/corvalen3"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
export XDG_CONFIG_HOME="$scratch/home/.config" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY SESSION_MANAGER

fifo="$scratch/displayfd"
: > "$fifo"
# The X server keeps running between copies as a desktop's does (where a
# window manager and a panel are always connected): a bare X server resets
# once its last client has gone, and a start connecting at that moment
# fails in the toolkit ("could not connect to display"). --x-resets
# lets it reset, to see that.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp $noreset 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
display=""
for _ in $(seq 1 100); do
  display="$(tr -dc 0-9 < "$fifo")"
  [ -n "$display" ] && break
  sleep 0.05
done
[ -n "$display" ] || { echo "start_series: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$display"

if [ "$load" -gt 0 ]; then
  stress-ng --cpu "$load" --timeout 0 >/dev/null 2>&1 &
  stresspid=$!
  # The load average follows the load within a minute.
  sleep 30
fi
uptimes=()
sample_load() { uptimes+=("$(uptime | sed 's/.*load average: //')"); }
sample_load

data_of() {
  if [ "$fresh" = 1 ]; then echo "$scratch/home/data-$1/Corvalen 3"; else echo "$scratch/home/data/Corvalen 3"; fi
}
now() { date +%s.%N; }
count_in() { local n; n="$(grep -c "$1" "$2" 2>/dev/null)"; echo "${n:-0}"; }

records="$out/starts.tsv"
printf 'start\tgap\toutcome\tstatus\twindow_s\tstderr\n' > "$records"
read -r -a gaplist <<< "$gaps"
shown=0 told=0 box=0 vanished=0 hung=0
times=()
prev=""
series_from="$(now)"
for i in $(seq 1 "$starts"); do
  gap="${gaplist[$(( (i - 1) % ${#gaplist[@]} ))]}"
  dir="$out/$i"
  mkdir -p "$dir"
  data="$(data_of "$i")"
  log="$data/logs/debug_logs.txt"
  homes="$(count_in "LoadUserTabs end" "$log")"
  begun="$(count_in "CVN3 started" "$log")"
  logfrom="$(stat -c %s "$log" 2>/dev/null || echo 0)"
  from="$(now)"
  # The copy runs under a shell that records its exit status.
  (
    XDG_DATA_HOME="$(dirname "$data")" bash -c 'echo $$ > "$0"; exec "$1"' "$dir/pid" "$scratch/inst/bin/cvn3" \
      >"$dir/stdout" 2>"$dir/stderr"
    echo $? > "$dir/status"
  ) &
  for _ in $(seq 1 100); do [ -s "$dir/pid" ] && break; sleep 0.01; done
  pid="$(cat "$dir/pid")"
  outcome="" window_s=""
  deadline=$(( $(date +%s) + 120 ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    if [ "$(count_in "LoadUserTabs end" "$log")" -gt "$homes" ] &&
      xdotool search --onlyvisible --pid "$pid" --name "Corvalen 3" >/dev/null 2>&1; then
      outcome=shown
      window_s="$(echo "$(now) - $from" | bc)"
      break
    fi
    if [ -f "$dir/status" ]; then
      if grep -q '^cvn3: ' "$dir/stderr"; then outcome=told
      elif [ -f "$dir/box" ]; then outcome=box
      else outcome=vanished; fi
      break
    fi
    # A window of a start whose log has not begun (the log's first line
    # comes before the main window) is a message box: answered as the user
    # answers it, after a look.
    wins="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null)"
    if [ -n "$wins" ] && [ "$(count_in "CVN3 started" "$log")" = "$begun" ]; then
      [ -f "$dir/box" ] || { sleep 0.5; touch "$dir/box"; }
      for w in $wins; do xdotool key --window "$w" Return >/dev/null 2>&1; done
    fi
    sleep 0.05
  done
  if [ -z "$outcome" ]; then
    outcome=hung
    kill -KILL "$pid" 2>/dev/null
  fi
  case "$outcome" in
    shown) shown=$((shown + 1)); times+=("$window_s") ;;
    told) told=$((told + 1)) ;;
    box) box=$((box + 1)) ;;
    vanished) vanished=$((vanished + 1)) ;;
    hung) hung=$((hung + 1)) ;;
  esac
  [ "$outcome" = shown ] && sleep "$settle"
  # The log's lines since this start, for the record.
  tail -c +"$((logfrom + 1))" "$log" > "$dir/log" 2>/dev/null
  # Closed as the session closes it; the next start comes after the gap,
  # while this copy may still be ending.
  if [ ! -f "$dir/status" ]; then
    now > "$dir/closed_at"
    kill -TERM "$pid" 2>/dev/null
  fi
  sleep "$gap"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$i" "$gap" "$outcome" "?" "$window_s" \
    "$(head -c 300 "$dir/stderr" | tr '\t\n' '  ')" >> "$records"
  echo "start $i: $outcome${window_s:+ after ${window_s}s}$( [ "$outcome" != shown ] && echo ": $(head -c 200 "$dir/stderr" | tr '\n' ' ')")"
  [ $((i % 20)) = 0 ] && sample_load
  prev="$pid"
done
series_s="$(echo "$(now) - $series_from" | bc)"
sample_load

# Every copy's exit status (the last one ends as the others did).
for _ in $(seq 1 300); do
  left=0
  for i in $(seq 1 "$starts"); do [ -f "$out/$i/status" ] || left=1; done
  [ "$left" = 0 ] && break
  sleep 0.1
done
bad_status=0
statuses="$scratch/statuses"
: > "$statuses"
for i in $(seq 1 "$starts"); do
  s="$(cat "$out/$i/status" 2>/dev/null || echo "none")"
  echo "$s" >> "$statuses"
  outcome="$(awk -F'\t' -v n="$i" '$1 == n { print $3 }' "$records")"
  if [ "$outcome" = shown ] && [ "$s" != 0 ]; then
    bad_status=$((bad_status + 1))
    echo "start $i: shown, but its exit status was $s: $(head -c 300 "$out/$i/stderr" | tr '\n' ' ')"
  fi
done
awk -F'\t' -v OFS='\t' 'NR == FNR { s[FNR] = $0; next } FNR > 1 { $4 = s[FNR - 1] } { print }' \
  "$statuses" "$records" > "$scratch/records" && cp "$scratch/records" "$records"

# How long each closed copy took to end (from SIGTERM to its exit).
ends="$(for i in $(seq 1 "$starts"); do
  [ -f "$out/$i/closed_at" ] && [ -f "$out/$i/status" ] &&
    echo "$(date -r "$out/$i/status" +%s.%N) - $(cat "$out/$i/closed_at")" | bc
done | sort -n)"
nends="$(echo "$ends" | grep -c .)"
sorted="$(printf '%s\n' "${times[@]:-}" | grep . | sort -n)"
n="$(echo "$sorted" | grep -c .)"
pick() { [ "$n" -gt 0 ] && echo "$sorted" | sed -n "$(( ($1 * n + 99) / 100 ))p"; }
echo
echo "starts:   $starts ($( [ "$fresh" = 1 ] && echo "each on a fresh data folder" || echo "one data folder, each start right after the close before"))"
echo "shown:    $shown"
echo "told:     $told (ended or asked, and said why on standard error)"
echo "box:      $box (said why in a message box only, not on standard error)"
echo "vanished: $vanished"
echo "hung:     $hung"
echo "said they waited for the copy before to end: $(grep -l 'this start waits until it has ended' "$out"/*/stderr 2>/dev/null | wc -l)"
echo "took the folder as the copy before freed it (it no longer answered): $(grep -la 'which no longer answered, had freed it' "$out"/*/log 2>/dev/null | wc -l)"
echo "exit statuses: $(sort "$statuses" | uniq -c | awk '{ printf "%s × %s  ", $1, $2 }')"
echo "shown with an exit status other than 0: $bad_status"
[ "$n" -gt 0 ] && echo "time to the window: median $(pick 50) s, 90% $(pick 90) s, longest $(echo "$sorted" | tail -1) s"
[ "$nends" -gt 0 ] && echo "a closed copy's end (SIGTERM to exit): median $(echo "$ends" | sed -n "$(( (nends + 1) / 2 ))p") s, longest $(echo "$ends" | tail -1) s"
echo "whole series: ${series_s} s ($(echo "scale=2; $series_s / $starts" | bc) s per start, with the ${settle} s shown and the gaps)"
echo "load (uptime, 1/5/15 min), every 20 starts: ${uptimes[*]/%/;}"
echo "records: $records"
[ $((box + vanished + hung + bad_status)) = 0 ]
