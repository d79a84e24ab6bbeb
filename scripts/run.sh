#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the point of
# sale on a working copy of the demo shop. Arguments are passed on to it.
# The build is quiet: its log is shown only when it fails (the errors
# first), so that what follows is the program.
#
# The working copy lives in ${XDG_DATA_HOME:-~/.local/share}/tillora/demo and
# is made on the first run (it keeps its tickets from run to run; delete the
# folder to start again). Without a display the program cannot open its
# window: a demo sale then runs headless, and its receipt, its ticket as
# stored and a screenshot of the sales screen are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"
scripts/deps.sh

log=build/release-build.log
mkdir -p build
echo "run.sh: building the release build in build/release (log: $log) ..."
if ! { cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF &&
       cmake --build build/release -j"$(nproc)"; } >"$log" 2>&1; then
  echo "run.sh: the build failed:" >&2
  # The errors with a little context; the whole log when none is marked.
  if ! grep -E -A3 '(error|Error|CMake Error)' "$log" >&2; then cat "$log" >&2; fi
  echo "run.sh: the full build log is $log" >&2
  exit 1
fi
program="$here/build/release/tools/tillora"
tlx="$here/build/release/tools/tlx"

shop="${XDG_DATA_HOME:-$HOME/.local/share}/tillora/demo"
if [ ! -e "$shop/TLDICC.DAT" ]; then
  echo "run.sh: making a working copy of the demo shop in $shop"
  rm -rf "$shop"
  mkdir -p "$(dirname "$shop")"
  scripts/demo-shop.sh "$shop" "$tlx" >/dev/null
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${TILLORA_BACKEND:-sdl}" != headless ]; then
  echo "run.sh: starting $program -C $shop${*:+ $*}"
  exec "$program" -C "$shop" "$@"
fi

# No display: a scripted demo sale, headless.
echo "run.sh: there is no display (DISPLAY and WAYLAND_DISPLAY are not set), so the"
echo "run.sh: sales window cannot open; running a demo sale headless instead:"
echo "run.sh:   $program -C $shop --backend headless --script demo/scripts/demo_sale.txt"
receipts="$shop/receipts.out"
printed_before=$(stat -c %s "$receipts" 2>/dev/null || echo 0)
"$program" -C "$shop" --backend headless --script "$here/demo/scripts/demo_sale.txt" "$@"
echo
echo "The receipt as printed (the end of $receipts):"
tail -c +"$((printed_before + 1))" "$receipts"
echo
echo "The ticket as stored (tlx -C $shop dump tickets, its last ticket):"
"$tlx" -C "$shop" dump tickets | awk '{ n = $1; lines[NR] = $0; num[NR] = n }
  END { for (i = 1; i <= NR; i++) if (num[i] == n) print lines[i] }'
echo
echo "A screenshot of the sales screen with the sale: $shop/demo-sale.png"
echo "On a machine with a display, scripts/run.sh opens the sales window itself."
