#!/usr/bin/env bash
# Writers sharing one data file, many times over (too long for the test
# suite, which keeps one short run of each): per run,
#   1. four processes add 2,000 records each (two flush after every
#      addition, two after every tenth): the data test
#      SharedWritersTest.FourWritersLoseNoRecord with TL_SHARED_PER;
#   2. four `tlx load --shared` of 2,000 lines each at once: each reports
#      2000 added, `tlx check` reports ok 8000, and a sample of the records
#      is found.
# Usage: scripts/stress_shared.sh [BUILD_DIR] (default build/release; it
# needs test_data and tlx built). RUNS (20) and PER (2000) may be set.
# Disk flushes are off (TL_NO_SYNC=1) unless TL_NO_SYNC is set to empty:
# they change nothing that a run can see, only how long it takes.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${RUNS:-20}
per=${PER:-2000}
export TL_NO_SYNC=${TL_NO_SYNC-1}
tlx=$PWD/$build/tools/tlx
tests=$PWD/$build/tests/test_data
for exe in "$tlx" "$tests"; do
  [ -x "$exe" ] || { echo "missing $exe (build test_data and tlx in $build)"; exit 2; }
done

passed=0
for run in $(seq "$runs"); do
  ok=1
  start=$(date +%s.%N)
  if ! TL_SHARED_PER=$per "$tests" --gtest_filter=SharedWritersTest.FourWritersLoseNoRecord \
      >/tmp/stress_shared_gtest.txt 2>&1; then
    ok=0
    grep -E "Failure|Which is" /tmp/stress_shared_gtest.txt | head -5
  fi
  mid=$(date +%s.%N)

  dir=$(mktemp -d /tmp/tl_stress_XXXXXX)
  printf '01*    *01t\r\n01       006 ACODE\r\n01       006 ANAME\r\n31<0001006>\r\n31<0007006>\r\n' \
    >"$dir/TLDICC.DAT"
  for p in 0 1 2 3; do
    awk -v p="$p" -v n="$per" 'BEGIN { for (i = 0; i < n; i++) printf "%c%05d\tn%d\n", 97 + p, i, i }' \
      >"$dir/in$p.txt"
  done
  "$tlx" -C "$dir" add t CODE=zz NAME=first >/dev/null  # the files exist before the loads
  for p in 0 1 2 3; do
    "$tlx" -C "$dir" load t --shared <"$dir/in$p.txt" >"$dir/out$p.txt" 2>&1 &
  done
  wait
  for p in 0 1 2 3; do
    if [ "$(cat "$dir/out$p.txt")" != "$per added, 0 repeated keys" ]; then
      ok=0
      echo "load $p: $(head -3 "$dir/out$p.txt")"
    fi
  done
  check=$("$tlx" -C "$dir" check t | head -3)
  if [ "$check" != "ok $((4 * per + 1))" ]; then
    ok=0
    echo "check: $check"
  fi
  for code in a00000 "b$(printf %05d $((per / 3)))" "c$(printf %05d $((per / 2)))" "d$(printf %05d $((per - 1)))"; do
    if [ "$("$tlx" -C "$dir" find t "$code" | head -1)" != "0" ]; then
      ok=0
      echo "not found: $code"
    fi
  done
  rm -rf "$dir"
  end=$(date +%s.%N)
  printf 'run %2d: %s  (processes %.1f s, tlx loads %.1f s)\n' "$run" \
    "$([ $ok = 1 ] && echo ok || echo FAILED)" "$(echo "$mid - $start" | bc)" \
    "$(echo "$end - $mid" | bc)"
  passed=$((passed + ok))
done
echo "$passed of $runs runs passed"
[ "$passed" = "$runs" ]
