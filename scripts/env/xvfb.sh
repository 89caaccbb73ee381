#!/usr/bin/env bash
# Starts a private Xvfb and prints the shell lines that point the tests at it:
#   eval "$(scripts/env/xvfb.sh)"   → DISPLAY set, the server's id appended to TOVI_SERVICE_PIDS
set -euo pipefail
for number in $(seq 90 120); do
  [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
  Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/tmp/tovi-xvfb-$number.log 2>&1 &
  pid=$!
  for _ in $(seq 1 50); do
    [[ -e /tmp/.X11-unix/X$number ]] && break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null && [[ -e /tmp/.X11-unix/X$number ]]; then
    echo "export DISPLAY=:$number"
    echo "TOVI_SERVICE_PIDS+=\" $pid\""
    exit 0
  fi
  kill "$pid" 2>/dev/null || true
done
echo "echo 'xvfb: no free display' >&2; false"
