#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the built tests need, runs every test
# (and again, under AddressSanitizer + UBSan, the tests of the parts without views: the protocol
# library, the connection layer, the session client, the connect and store code, the input rules,
# the app shell, the reference host and the hostile-host suite, and the fuzz corpora; label
# `sanitized`), stops what it started and exits with the tests' status.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh || exit 1
# As many jobs at once as the cores and the free memory allow (TOVI_JOBS sets the number).
jobs=$(bash scripts/jobs.sh) || exit 1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build build -j "$jobs" || exit 1
# The sanitizer tree at -O1 with line tables only: fast enough to run the suite, small on disk.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVI_SANITIZE=ON -DTOVI_PROTOCOL_ONLY=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1' -DCMAKE_C_FLAGS_RELWITHDEBINFO='-O1 -g1' >/dev/null || exit 1
cmake --build build-asan -j "$jobs" --target tovi-sanitized || exit 1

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

# Leaks inside the system's libraries are theirs: tests/sanitizer/lsan.supp.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests (sanitizers: address, undefined; the parts without views)"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L '^sanitized$' || status=1
echo "== tests"
# No test is tried again: one that fails once is a fault to find.
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
stop_services
exit $status
