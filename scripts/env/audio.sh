#!/usr/bin/env bash
# Starts a private PulseAudio server and prints the shell lines that point the tests at it:
#   eval "$(scripts/env/audio.sh)"   → PULSE_SERVER set, the server's id appended to TOVI_SERVICE_PIDS
# The server has a null sink (the default output), a 440 Hz sine as a fake microphone (the
# default input) and "tovi_loopback", a remap of the null sink's monitor, so a test can play a
# tone and hear it come back (Qt does not list monitor sources). The sine plays into a second
# null sink whose remapped monitor is the microphone: that keeps real-time pacing in small
# fragments, where a sine source hands out seconds at once. An idle null sink sleeps in blocks of
# up to two seconds, which a new stream has to wait out; a loop of silence into each keeps them
# at low latency, as a sound card is. Works as root and without stdin.
set -euo pipefail
dir=$(mktemp -d /tmp/tovi-pulse.XXXXXX)
mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
chmod 700 "$dir" "$dir/runtime"
cat >"$dir/default.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=tovi_null rate=48000 channels=2 sink_properties=device.description=ToviNull
load-module module-null-sink sink_name=tovi_mic_feed rate=48000 channels=1 sink_properties=device.description=ToviMicFeed
load-module module-sine sink=tovi_mic_feed frequency=440
load-module module-remap-source master=tovi_mic_feed.monitor source_name=tovi_sine source_properties=device.description=ToviSine
load-module module-remap-source master=tovi_null.monitor source_name=tovi_loopback source_properties=device.description=ToviLoopback
load-module module-null-source source_name=tovi_silence max_latency_msec=20
load-module module-loopback source=tovi_silence sink=tovi_null latency_msec=20 source_dont_move=true sink_dont_move=true
load-module module-loopback source=tovi_silence sink=tovi_mic_feed latency_msec=20 source_dont_move=true sink_dont_move=true
set-default-sink tovi_null
set-default-source tovi_sine
PA
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
  pulseaudio --daemonize=no --system=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --disable-shm=yes --log-target=stderr -n -F "$dir/default.pa" </dev/null >"$dir/server.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  if pactl -s "unix:$dir/native" info >/dev/null 2>&1; then
    # Wait (at most 4 s) until both null sinks have left the long block they start with, so the
    # first test's stream is not held back by it.
    for _ in $(seq 1 80); do
      slow=$(pactl -s "unix:$dir/native" list sinks 2>/dev/null |
        awk '/^\tLatency:/ { if ($2 > 100000) n++ } END { print n + 0 }')
      [[ "$slow" == 0 ]] && break
      sleep 0.05
    done
    # The runtime folder goes with the server: a small watcher removes it once the server is stopped.
    (while kill -0 "$pid" 2>/dev/null; do sleep 1; done; rm -rf "$dir") </dev/null >/dev/null 2>&1 &
    echo "export PULSE_SERVER=unix:$dir/native"
    echo "TOVI_SERVICE_PIDS+=\" $pid\""
    exit 0
  fi
  sleep 0.05
done
kill "$pid" 2>/dev/null || true
cp "$dir/server.log" /tmp/tovi-pulse-failed.log 2>/dev/null || true
rm -rf "$dir"
echo "echo 'audio: the sound server did not start; see /tmp/tovi-pulse-failed.log' >&2; false"
