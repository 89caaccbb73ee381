#!/usr/bin/env bash
# Builds the libFuzzer entries with clang and runs each for a bounded time (default 60 s):
#   scripts/fuzz.sh [SECONDS] [ENTRY...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVI_FUZZ=ON -DTOVI_PROTOCOL_ONLY=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(bash scripts/jobs.sh)"
entries=("$@")
if ((${#entries[@]} == 0)); then
  for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    [[ "$name" == CorpusRunner ]] || entries+=("$name")
  done
fi
for name in "${entries[@]}"; do
  work=$(mktemp -d)
  cp fuzz/corpus/"$name"/* "$work"/
  echo "== fuzz $name for ${seconds}s"
  build-fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -max_len=65536 "$work"
  rm -rf "$work"
done
