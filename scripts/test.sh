#!/usr/bin/env bash
# The test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test through CTest, then runs each
# fuzz target briefly on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/deps.sh

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON >/dev/null
cmake --build build/asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest --output-on-failure -j"$jobs" --timeout 600)

# The sdl backend once on a real X server (Xvfb): open a window, click, type;
# then the controls demo on it, driven by a script, with a screenshot.
xvfb-run -a -s "-screen 0 1024x768x24" \
  build/asan/tests/test_platform --gtest_filter='Backends.Sdl*' --gtest_brief=1
rm -f build/asan/ui_smoke.png
xvfb-run -a -s "-screen 0 1024x768x24" \
  build/asan/tools/tlx ui --backend sdl --script demo/scripts/ui_smoke.txt \
  --shot build/asan/ui_smoke.png
test -s build/asan/ui_smoke.png || { echo "tlx ui wrote no screenshot" >&2; exit 1; }
# The point of sale on the display: the demo sale on a fresh copy of the demo shop.
shop=$(mktemp -d /tmp/tl_sdl_shop_XXXXXX)
rmdir "$shop"
scripts/demo-shop.sh "$shop" build/asan/tools/tlx >/dev/null
xvfb-run -a -s "-screen 0 1024x768x24" \
  build/asan/tools/tillora -C "$shop" --backend sdl --script demo/scripts/demo_sale.txt \
  --shot build/asan/tillora_sdl.png
grep -q "Bakery misc." "$shop/receipts.out" || { echo "tillora printed no receipt" >&2; exit 1; }
rm -rf "$shop"

TL_FUZZ_SECONDS=${TL_FUZZ_SECONDS:-20} scripts/fuzz.sh
echo "All tests passed."
