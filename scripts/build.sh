#!/usr/bin/env bash
# Configures and builds into build/ (or $DORVEL_BUILD_DIR). Extra arguments go to cmake's configure step,
# which then runs again on an existing folder too, so that they take effect there. The build runs
# CMAKE_BUILD_PARALLEL_LEVEL jobs at once, all the CPUs when it is not set. A relative DORVEL_BUILD_DIR
# is taken from the current folder.
set -euo pipefail
usage="usage: [DORVEL_BUILD_DIR=FOLDER] scripts/build.sh [-DNAME=VALUE | -UNAME | -W... | --fresh]...
Configures (CMake, Ninja) and builds into build/ or DORVEL_BUILD_DIR; the arguments go to CMake's configure step."
for argument in "$@"; do
  case "$argument" in
    -h|--help) echo "$usage"; exit 0 ;;
    -D?*|-U?*|-W*|--fresh|--log-level=*|--no-warn-unused-cli) ;;
    *) echo "scripts/build.sh: unknown argument $argument" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEL_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
if [ ! -f "$build/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
fi
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
