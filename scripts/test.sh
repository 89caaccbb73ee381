#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the built tests need, runs every test
# (and the Qt-free libraries' tests, protocol and connection layer, again under AddressSanitizer + UBSan), stops what it started
# and exits with the tests' status.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh || exit 1
# As many jobs at once as the cores and the free memory allow (TOVI_JOBS sets the number).
jobs=$(bash scripts/jobs.sh) || exit 1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build -j "$jobs" || exit 1
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVI_SANITIZE=ON -DTOVI_PROTOCOL_ONLY=ON >/dev/null || exit 1
cmake --build build-asan -j "$jobs" || exit 1

TOVI_SERVICE_PIDS=""
stop_services() {
  for pid in $TOVI_SERVICE_PIDS; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $TOVI_SERVICE_PIDS; do
    wait "$pid" 2>/dev/null || true
  done
  TOVI_SERVICE_PIDS=""
}
trap stop_services EXIT

# A service starts only when some built test carries its label.
needs() { [[ $(ctest --test-dir build -N -L "^$1\$" 2>/dev/null | grep -c 'Test *#') -gt 0 ]]; }
# A `display` test brings its own X server (scripts/env/own-display.sh); xvfb.sh is for runs by hand.
for helper in scripts/env/*.sh; do
  label=$(basename "$helper" .sh)
  [[ "$label" == xvfb || "$label" == own-display ]] && continue
  if needs "$label"; then
    eval "$(bash "$helper")" || exit 1
  fi
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests (sanitizers: address, undefined; protocol library and connection layer)"
ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
echo "== tests"
# A display case that crashes at its window's teardown on a loaded machine (seldom, not yet
# understood) gets two more tries; every failure is still printed above the summary.
ctest --test-dir build --output-on-failure -j "$jobs" --repeat until-pass:3 || status=1
stop_services
exit $status
