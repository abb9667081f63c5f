#!/usr/bin/env bash
# The system's main job: renders a layout (default: the plug-in's default layout) through a real
# build of the plug-in with our own VST2 test host. The input is a sine rendered offline by the
# engine's demo renderer, or the WAV file given.
#   scripts/run.sh [OUTPUT.wav] [LAYOUT.dorvel] [INPUT.wav]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${DORVEL_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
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
