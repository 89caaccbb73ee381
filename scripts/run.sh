#!/usr/bin/env bash
# Builds the project and starts the app.
#   bash scripts/run.sh                 starts the reference host (a stand-in Mac) on 127.0.0.1:7455
#                                       and opens the app with its pairing link: confirm it once and
#                                       the host's live picture shows. Later runs find the Mac saved:
#                                       one tap on its row. The host stops when the app quits.
#   bash scripts/run.sh ARGUMENTS...    starts the app with them (a velnortovi: link, a .velnortovi
#                                       shortcut, --settings FILE, --device-key FILE; --help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the app (with its key-store plug-in) and the demo need, as many jobs at once as the
# cores and the free memory allow (scripts/jobs.sh; TOVI_JOBS sets the number).
cmake --build build -j "$(bash scripts/jobs.sh)" --target velnor-tovi-remote tovi-testhost
app=build/client/app/program/velnor-tovi-remote

if [[ $# -gt 0 ]]; then
  exec "$app" "$@"
fi

# The demo keeps its own saved Macs, device key and host state under build/run/, so the person's
# own settings and keyring are left alone. All of it holds keys: from here on everything is made
# private from its first write (folders 0700, files 0600), and what an earlier run left is narrowed.
umask 077
state=build/run
mkdir -p "$state"
chmod 700 "$state"
chmod -R go-rwx "$state"
# The host listens where the README says, on every run, so the Mac saved by an earlier run is
# reached again with one tap.
demo_host=""
stop_host() {
  [[ -n "$demo_host" ]] || return 0
  kill "$demo_host" 2>/dev/null || true
  wait "$demo_host" 2>/dev/null || true
}
trap stop_host EXIT
trap 'exit 130' INT TERM
source scripts/demo-host.sh
start_demo_host build/testhost/tovi-testhost "$state" 127.0.0.1:7455 || exit 1
echo "run.sh: reference host $(sed -n 's/^tovi-testhost: //p' "$state/host.log" | head -n 1) (pid $demo_host)"
# Once the app has saved this host, its row is there to tap: the pairing link is not asked again,
# unless this computer's key is gone (the saved Mac then needs pairing again).
mac=$(sed -n 's/^host key: .*(Mac \([A-Z0-9]*\)).*/\1/p' "$state/host.log" | head -n 1)
opened=("$demo_link")
if [[ -n "$mac" && -f "$state/app.conf" && -f "$state/device.key" ]] && grep -q "$mac" "$state/app.conf"; then
  opened=()
fi
"$app" --settings "$state/app.conf" --device-key "$state/device.key" "${opened[@]}"
