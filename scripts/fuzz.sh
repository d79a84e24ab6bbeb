#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time
# on its seed corpus (fuzz/corpus/<name>). A crash keeps its input in
# build/fuzz/crashes and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TL_FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$(nproc)"

# Absolute paths: a target may change its working folder (the template
# loader works in a scratch folder), and libFuzzer opens corpora by name.
root=$PWD
mkdir -p build/fuzz/crashes
status=0
for exe in build/fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  seeds=$root/fuzz/corpus/$name
  work=$root/build/fuzz/corpus/$name
  mkdir -p "$work" "$seeds"
  echo "fuzz $name: ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$root"/build/fuzz/crashes/"$name"- -print_final_stats=0 \
       "$work" "$seeds" >build/fuzz/"$name".log 2>&1; then
    echo "fuzz $name FAILED; see build/fuzz/$name.log" >&2
    tail -n 40 build/fuzz/"$name".log >&2
    status=1
  fi
done
exit $status
