#!/usr/bin/env bash
# Builds the project and starts it. The client's window is not built yet, so for now this starts
# the reference host (a stand-in Mac on loopback); arguments go to it (`--help` lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec build/testhost/tovi-testhost "$@"
