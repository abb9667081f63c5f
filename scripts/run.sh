#!/usr/bin/env bash
# The system's main job: renders a patch offline through the engine into a WAV file.
#   scripts/run.sh [OUTPUT.wav] [blocks] [sampleRate] [blockSize] [frequency]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${DORVEL_BUILD_DIR:-$root/build}
output=${1:-$build/demo.wav}
shift || true
DORVEL_LOG=${DORVEL_LOG:-$build/demorender.log} "$build/tools/dorvel-demorender" "$output" "$@"
echo "engine log: ${DORVEL_LOG:-$build/demorender.log}"
