#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them (all, or those named).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTL_BENCH=ON -DTL_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)"
for exe in build/bench/bench/bench_*; do
  name=${exe##*/bench_}
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== $name"
  "$exe"
done
