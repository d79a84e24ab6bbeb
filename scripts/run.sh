#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the program.
# Arguments are passed on to it. The build is quiet: its log is shown only
# when it fails (the errors first), so that what follows is the program.
set -euo pipefail
cd "$(dirname "$0")/.."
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

if [ -x build/release/tillora ]; then
  program=build/release/tillora
else
  # Until the point of sale lands, the runtime console is the program.
  program=build/release/tools/tlx
fi
echo "run.sh: starting $program${*:+ $*}"
exec "$program" "$@"
