#!/usr/bin/env bash
# Prints how many parallel jobs (compiler runs, test programs) this machine can take now: one per
# core, and no more than one per 1.5 GB of available memory (the heaviest of the project's files
# needs up to 1.4 GB to compile), never fewer than one.
#   bash scripts/jobs.sh                    for this machine (nproc, MemAvailable of /proc/meminfo)
#   bash scripts/jobs.sh CORES AVAILABLE_KB for the given figures
# TOVI_JOBS, when set to a number, is printed as it is.
set -euo pipefail
per_job_kb=$((1536 * 1024))

if [[ -n "${TOVI_JOBS:-}" ]]; then
  if [[ ! "$TOVI_JOBS" =~ ^[1-9][0-9]*$ ]]; then
    echo "jobs.sh: TOVI_JOBS must be a whole number above 0, not \"$TOVI_JOBS\"" >&2
    exit 2
  fi
  echo "$TOVI_JOBS"
  exit 0
fi

if [[ $# -eq 2 ]]; then
  cores=$1
  available_kb=$2
else
  cores=$(nproc)
  # Without the figure (an old kernel, no /proc) the cores alone decide.
  available_kb=$(awk '/^MemAvailable:/ { print $2; exit }' /proc/meminfo 2>/dev/null || true)
fi
jobs=$cores
if [[ "$available_kb" =~ ^[0-9]+$ ]]; then
  by_memory=$((available_kb / per_job_kb))
  ((by_memory < jobs)) && jobs=$by_memory
fi
((jobs < 1)) && jobs=1
echo "$jobs"
