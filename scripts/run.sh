#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the program.
# Arguments are passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
if [ -x build/release/tillora ]; then
  exec build/release/tillora "$@"
fi
exec build/release/tools/tlx "$@"
