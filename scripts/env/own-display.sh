#!/usr/bin/env bash
# Runs one test program on an X server of its own, so that no other test's window, shown while
# the tests run side by side, takes its keyboard focus (and with it the application's active
# state). The server picks a free display itself and ends with its last client. Listing the tests
# needs no display.
set -uo pipefail
for arg in "$@"; do
  [[ "$arg" == --gtest_list_tests ]] && exec "$@"
done
ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -terminate 3>"$ready" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 200); do
  [[ -s "$ready" ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number=$(head -n 1 "$ready" | tr -dc '0-9')
rm -f "$ready"
if [[ -z "$number" ]]; then
  kill "$server" 2>/dev/null
  echo "own-display: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
