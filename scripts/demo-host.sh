# Sourced by scripts/run.sh (and its test): starts the reference host for the demo.
#   start_demo_host HOST_PROGRAM STATE_FOLDER ADDRESS:PORT
# The host keeps its key and paired devices in STATE_FOLDER/host and listens on ADDRESS:PORT on
# every run, so a Mac saved in an earlier run is reached again where it was. On success sets
# `demo_host` (its process id) and `demo_link` (its pairing link) and returns 0; otherwise says why
# on standard error and returns 1.
start_demo_host() {
  local program=$1 state=$2 listen=$3
  local log="$state/host.log"
  demo_host=""
  demo_link=""
  "$program" --listen "$listen" --no-bonjour --state "$state/host" >"$log" 2>&1 &
  demo_host=$!
  for _ in $(seq 1 100); do
    demo_link=$(sed -n 's/^pairing link: //p' "$log" | head -n 1)
    [[ -n "$demo_link" ]] && return 0
    kill -0 "$demo_host" 2>/dev/null || break
    sleep 0.1
  done
  kill "$demo_host" 2>/dev/null || true
  wait "$demo_host" 2>/dev/null || true
  demo_host=""
  if grep -q "cannot listen on .*[Aa]ddress already in use" "$log"; then
    echo "run.sh: $listen is taken by another program (another run.sh, or a host of your own)." >&2
    echo "run.sh: end it and start run.sh again; a Mac saved by the demo is reached only there." >&2
  else
    echo "run.sh: the reference host did not start:" >&2
    cat "$log" >&2
  fi
  return 1
}
