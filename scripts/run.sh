#!/usr/bin/env bash
# The system's main job. For now: builds everything and says what is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${DORVEL_BUILD_DIR:-$root/build}
echo "Built: $build/libdorvel.a"
echo "Tests:      $(ls "$build"/tests/test_* 2>/dev/null | xargs -n1 basename | tr '\n' ' ')"
echo "Benchmarks: $(ls "$build"/bench/bench_* 2>/dev/null | xargs -n1 basename | tr '\n' ' ')"
echo "No plug-in build or patch renderer exists yet; run scripts/test.sh for the test suite."
