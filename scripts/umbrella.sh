#!/usr/bin/env bash
# Rewrites protocol/include/tovi/StreamProtocol.h to include every public header of the library.
set -euo pipefail
cd "$(dirname "$0")/../protocol/include"
{
  echo "#pragma once"
  echo
  echo "// Every public header of the protocol library."
  find tovi -name '*.h' ! -name StreamProtocol.h | LC_ALL=C sort | sed 's|.*|#include "&"|'
} > tovi/StreamProtocol.h
