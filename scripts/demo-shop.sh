#!/usr/bin/env bash
# Makes a working copy of the demo shop: copies demo/shop to DEST (which must
# not exist yet, or be empty) and builds its item file from articulos.txt with
# the runtime console. The data files are made here rather than kept in the
# repository, so they always match the data file code of the build.
#   scripts/demo-shop.sh DEST [TLX]
# TLX defaults to build/release/tools/tlx, else build/asan/tools/tlx.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dest="${1:?usage: scripts/demo-shop.sh DEST [TLX]}"
tlx="${2:-}"
if [ -z "$tlx" ]; then
  for t in "$here/build/release/tools/tlx" "$here/build/asan/tools/tlx"; do
    if [ -x "$t" ]; then tlx="$t"; break; fi
  done
fi
[ -n "$tlx" ] && [ -x "$tlx" ] || { echo "demo-shop.sh: no tlx found (build first)" >&2; exit 2; }
if [ -e "$dest" ] && [ -n "$(ls -A "$dest" 2>/dev/null)" ]; then
  echo "demo-shop.sh: $dest is not empty; an installation is never overwritten" >&2
  exit 2
fi
case "$(cd "$(dirname "$dest")" 2>/dev/null && pwd)/" in
  "$here"/*) echo "demo-shop.sh: make the working copy outside the repository" >&2; exit 2 ;;
esac
mkdir -p "$dest"
cp -r "$here/demo/shop/." "$dest/"
"$tlx" -C "$dest" load articulos < "$dest/articulos.txt" >/dev/null
"$tlx" -C "$dest" check articulos >/dev/null
echo "$dest"
