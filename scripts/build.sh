#!/usr/bin/env bash
# Configures and builds into build/ (or $DORVEL_BUILD_DIR). Extra arguments go to cmake's configure step,
# which then runs again on an existing folder too, so that they take effect there. The build runs
# CMAKE_BUILD_PARALLEL_LEVEL jobs at once, all the CPUs when it is not set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEL_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
fi
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
