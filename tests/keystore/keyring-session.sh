#!/usr/bin/env bash
# Runs one test command against a keyring of its own, never the user's:
#   keyring-session.sh MODE COMMAND [ARGS...]
# MODE  unlocked  a private session bus with a Secret Service (gnome-keyring-daemon) started unlocked
#       bare      a private session bus on which nothing offers the Secret Service
#       nobus     no session bus at all
# HOME and the XDG folders point into a temporary folder that is removed afterwards. The bus offers
# no activatable services, so no unlock prompt can ever appear (or wait for a display). Everything
# started here is stopped by its process id. Works as root, without a terminal and without a desktop.
set -uo pipefail

mode=${1:?mode}
shift

if [[ ${TOVI_KEYRING_INNER:-} != 1 ]]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tovi-keyring.XXXXXX") || exit 1
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
  export XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  if [[ $mode == nobus ]]; then
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
    "$@"
    exit $?
  fi
  cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  TOVI_KEYRING_INNER=1 dbus-run-session --config-file="$scratch/bus.conf" -- "$0" "$mode" "$@" \
    2> >(grep -v 'Failed to set fd limit' >&2)
  exit $?
fi

# Inside the private bus.
if [[ $mode == unlocked ]]; then
  printf '%s' 'tovi-test-keyring' |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
  keyring=$!
  stop() { kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null; }
  trap stop EXIT
  # Ready once the default keyring answers (it is made, unlocked, on the first start).
  ready=0
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
         org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q '/collection/'; then
      ready=1
      break
    fi
    kill -0 "$keyring" 2>/dev/null || break
    sleep 0.05
  done
  if ((!ready)); then
    echo "keyring-session: the keyring did not start" >&2
    cat "$XDG_RUNTIME_DIR/keyring.log" >&2
    exit 1
  fi
fi
"$@"
