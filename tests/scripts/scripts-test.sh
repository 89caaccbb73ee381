#!/usr/bin/env bash
# scripts/jobs.sh caps the jobs by cores and by free memory; scripts/demo-host.sh keeps the demo's
# host on one port with one key from run to run and says plainly when the port is taken.
#   scripts-test.sh SOURCE_FOLDER TESTHOST_PROGRAM
set -uo pipefail
source_dir=$1
testhost=$2
failed=0
check() { # check DESCRIPTION EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected \"$2\", got \"$3\""
    failed=$((failed + 1))
  fi
}

# Jobs: cores, available memory in kB (1.5 GB a job), what comes out.
while read -r cores memory expected; do
  check "jobs for $cores cores and $memory kB" "$expected" "$(bash "$source_dir/scripts/jobs.sh" "$cores" "$memory")"
done <<'TABLE'
15 13000000 8
15 100 1
4 99000000 4
8 3145728 2
1 0 1
TABLE
check "TOVI_JOBS is taken as it is" 3 "$(TOVI_JOBS=3 bash "$source_dir/scripts/jobs.sh")"
TOVI_JOBS=many bash "$source_dir/scripts/jobs.sh" >/dev/null 2>&1
check "TOVI_JOBS that is not a number is refused" 2 "$?"
machine=$(bash "$source_dir/scripts/jobs.sh")
[[ "$machine" =~ ^[1-9][0-9]*$ && "$machine" -le $(nproc) ]]
check "this machine's jobs are between 1 and its cores" 0 "$?"

# The demo's host: the same port and key on a second run over the same state; a taken port said so.
work=$(mktemp -d)
hosts=()
cleanup() {
  for pid in "${hosts[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/scripts/demo-host.sh"
port=""
for try in 1 2 3 4 5; do
  candidate=$((20000 + (RANDOM % 30000)))
  if start_demo_host "$testhost" "$work" "127.0.0.1:$candidate" 2>/dev/null; then
    hosts+=("$demo_host")
    port=$candidate
    break
  fi
done
check "the host starts on the port asked for" "yes" "$([[ -n "$port" ]] && echo yes || echo no)"
if [[ -n "$port" ]]; then
  first=$demo_link
  check "its link names that port" "p=$port" "$(grep -o "p=$port" <<<"$first")"
  mkdir -p "$work/other"
  message=$(start_demo_host "$testhost" "$work/other" "127.0.0.1:$port" 2>&1)
  check "a second host on the taken port fails" 1 "$?"
  check "and says the port is taken" "yes" "$(grep -q "127.0.0.1:$port is taken" <<<"$message" && echo yes || echo no)"
  kill "$demo_host" 2>/dev/null; wait "$demo_host" 2>/dev/null
  start_demo_host "$testhost" "$work" "127.0.0.1:$port"
  check "the host starts again on the same port" 0 "$?"
  hosts+=("$demo_host")
  key() { grep -o 'k=[A-Za-z0-9_-]*' <<<"$1"; }
  check "with the same key" "$(key "$first")" "$(key "$demo_link")"
fi

if ((failed > 0)); then
  echo "$failed check(s) failed"
  exit 1
fi
echo "every check passed"
