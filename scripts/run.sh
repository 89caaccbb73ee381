#!/usr/bin/env bash
# Builds the project and starts the app.
#   bash scripts/run.sh                 starts the reference host (a stand-in Mac) on loopback and
#                                       opens the app with its pairing link: confirm it once and the
#                                       host's live picture shows. The host stops when the app quits.
#   bash scripts/run.sh ARGUMENTS...    starts the app with them (a velnortovi: link, a .velnortovi
#                                       shortcut, --settings FILE, --device-key FILE; --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the app and the demo need; TOVI_JOBS limits the build's parallel jobs.
cmake --build build -j "${TOVI_JOBS:-$(nproc)}" --target velnor-tovi-remote tovi-testhost
app=build/client/app/program/velnor-tovi-remote

if [[ $# -gt 0 ]]; then
  exec "$app" "$@"
fi

# The demo keeps its own saved Macs, device key and host state under build/run/, so the person's
# own settings and keyring are left alone.
state=build/run
mkdir -p "$state"
chmod 700 "$state"
log="$state/host.log"
build/testhost/tovi-testhost --listen 127.0.0.1:0 --no-bonjour --state "$state/host" >"$log" 2>&1 &
host=$!
stop_host() { kill "$host" 2>/dev/null || true; wait "$host" 2>/dev/null || true; }
trap stop_host EXIT
trap 'exit 130' INT TERM

link=""
for _ in $(seq 1 100); do
  link=$(sed -n 's/^pairing link: //p' "$log" | head -n 1)
  [[ -n "$link" ]] && break
  kill -0 "$host" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$link" ]]; then
  echo "run.sh: the reference host did not start:" >&2
  cat "$log" >&2
  exit 1
fi
echo "run.sh: reference host $(sed -n 's/^tovi-testhost: //p' "$log" | head -n 1) (pid $host)"
"$app" --settings "$state/app.conf" --device-key "$state/device.key" "$link"
