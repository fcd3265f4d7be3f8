#!/usr/bin/env bash
# Runs a program inside a private PulseAudio sound server with three null
# sinks ("cvn_null", and "cvn_other" and "cvn_third" to compare with), in a
# private home and runtime folder whose ALSA configuration sends ALSA's
# default device to that server. The program finds the sink's
# monitor as CVN_PULSE_MONITOR and the server in PULSE_SERVER. Without the
# server's programs, or when it does not start, the program runs with
# CVN_PULSE_SKIP set to the reason.
set -uo pipefail
scratch="$(mktemp -d -t cvn3-pulse-XXXXXX)"
pid=""
keepers=()
cleanup() {
  for k in "${keepers[@]}"; do kill "$k" 2>/dev/null; done
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/runtime" "$scratch/config"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config"
export PULSE_RUNTIME_PATH="$scratch/runtime/pulse"
export PULSE_STATE_PATH="$scratch/home/.pulse-state"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

skip=""
for tool in pulseaudio pactl parec; do
  command -v "$tool" >/dev/null || skip="no $tool on this machine (Debian packages pulseaudio, pulseaudio-utils)"
done
if [ -z "$skip" ] && ! ls /usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so >/dev/null 2>&1; then
  skip="no ALSA pulse plugin on this machine (Debian package libasound2-plugins)"
fi

if [ -z "$skip" ]; then
  socket="$scratch/runtime/pulse.socket"
  cat >"$scratch/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=cvn_null rate=44100 channels=2 sink_properties=device.description=CvnNull
load-module module-null-sink sink_name=cvn_other rate=44100 channels=2 sink_properties=device.description=CvnOther
load-module module-null-sink sink_name=cvn_third rate=44100 channels=2 sink_properties=device.description=CvnThird
set-default-sink cvn_null
PA
  cat >"$scratch/daemon.conf" <<PA
exit-idle-time = -1
default-sample-rate = 44100
default-sample-channels = 2
high-priority = yes
realtime-scheduling = yes
PA
  pulseaudio -n --daemonize=no --use-pid-file=no --disallow-exit --exit-idle-time=-1 \
    --log-target=file:"$scratch/pulse.log" -F "$scratch/default.pa" \
    --dl-search-path="$(dirname "$(ls /usr/lib/pulse-*/modules/module-null-sink.so | head -1)")" \
    >/dev/null 2>&1 &
  pid=$!
  export PULSE_SERVER="unix:$socket"
  up=""
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then up=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$up" ]; then
    skip="the private PulseAudio server did not start: $(tail -n 3 "$scratch/pulse.log" 2>/dev/null | tr '\n' ' ')"
  fi
fi

keepers=()
if [ -z "$skip" ]; then
  # A null sink with no stream runs on a 2 s timer and takes a newcomer's
  # first sound only when it next wakes; a sound card keeps its own time.
  # A stream of silence into each sink keeps it running at a short latency.
  for sink in cvn_null cvn_other cvn_third; do
    pacat --playback -d "$sink" --latency-msec=10 --raw --format=s16le --rate=44100 --channels=2 \
      /dev/zero >/dev/null 2>&1 &
    keepers+=($!)
  done
  for _ in $(seq 100); do
    slow="$(pactl list sinks | sed -n "s/.*Latency: \([0-9]*\) usec.*/\1/p" | awk "\$1 > 200000" | wc -l)"
    [ "$slow" = 0 ] && break
    sleep 0.1
  done
fi

if [ -n "$skip" ]; then
  export CVN_PULSE_SKIP="$skip"
else
  export CVN_PULSE_MONITOR="cvn_null.monitor"
  export CVN_PULSE_SINK="cvn_null"
  export CVN_PULSE_OTHER_SINK="cvn_other"
  export CVN_PULSE_THIRD_SINK="cvn_third"
  cat >"$HOME/.asoundrc" <<ALSA
pcm.!default { type pulse server "unix:$socket" }
ctl.!default { type pulse server "unix:$socket" }
pcm.cvn_other { type pulse server "unix:$socket" device cvn_other }
pcm.cvn_third { type pulse server "unix:$socket" device cvn_third }
ALSA
fi
"$@"
