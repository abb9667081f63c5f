#!/usr/bin/env bash
# Builds the stress test with ThreadSanitizer into build-tsan/ (or $DORVEL_BUILD_DIR) and runs
# it; extra arguments go to the test binary (e.g. --gtest_filter='*Delay*'). DORVEL_TSAN_TEST
# names another test binary (e.g. test_core with --gtest_filter='EvaluationSchedule*'). The build
# runs CMAKE_BUILD_PARALLEL_LEVEL jobs at once, all the CPUs when it is not set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEL_BUILD_DIR:-$root/build-tsan}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DDORVEL_TSAN=ON -DDORVEL_BENCH=OFF >/dev/null
fi
test=${DORVEL_TSAN_TEST:-test_threadstress}
cmake --build "$build" --target "$test" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
TSAN_OPTIONS=${TSAN_OPTIONS:-"halt_on_error=0 second_deadlock_stack=1"} "$build/tests/$test" "$@"
