#!/usr/bin/env bash
# The system's main job: renders a layout (default: the plug-in's default layout) through a real
# build of the plug-in with our own VST2 test host. The input is a sine rendered offline by the
# engine's demo renderer, or the WAV file given.
#   scripts/run.sh [OUTPUT.wav] [LAYOUT.dorvel] [INPUT.wav]
# A relative DORVEL_BUILD_DIR is taken from the current folder, as scripts/build.sh takes it.
set -euo pipefail
usage="usage: scripts/run.sh [OUTPUT.wav] [LAYOUT.dorvel] [INPUT.wav]
Renders the layout (default: the plug-in's default layout) through build/plugins/DORVELVSTP2.so with the
test host, the input WAV (default: a 440 Hz sine from the demo renderer) to OUTPUT.wav (default:
build/render.wav), after installing the packages and building."
for argument in "$@"; do
  case "$argument" in
    -h|--help) echo "$usage"; exit 0 ;;
    -*) echo "scripts/run.sh: unknown option $argument" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
if [ $# -gt 3 ]; then
  echo "scripts/run.sh: at most three arguments" >&2; echo "$usage" >&2; exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEL_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
export DORVEL_BUILD_DIR=$build
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
output=${1:-$build/render.wav}
layout=${2:-}
input=${3:-}

plugin=$(find "$build" -name DORVELVSTP2.so -print -quit)
if [ -z "$plugin" ]; then
  echo "no plug-in build DORVELVSTP2.so under $build" >&2
  exit 1
fi

if [ -z "$input" ]; then
  input=$build/demo.wav
  DORVEL_LOG=${DORVEL_LOG:-$build/demorender.log} "$build/tools/dorvel-demorender" "$input" 700 44100 128 440
fi

args=(--plugin "$plugin" --input "$input" --output "$output")
[ -n "$layout" ] && args+=(--layout "$layout")
"$build/tools/dorvel-testhost" "${args[@]}"
echo "plug-in log: ${XDG_DATA_HOME:-$HOME/.local/share}/Quorel/Dorvel/dorvelpluginVSTdorvel-testhost.log"
