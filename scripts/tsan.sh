#!/usr/bin/env bash
# Builds the thread-stress test with ThreadSanitizer into a folder of its own and runs it; extra
# arguments go to the test binary (e.g. --gtest_filter='Session*'). The folder is build-tsan/, or
# DORVEL_TSAN_BUILD_DIR: never DORVEL_BUILD_DIR, the ordinary build the other scripts share, which
# would run the stress without the sanitizer and pass. A folder configured without DORVEL_TSAN=ON
# is refused. Only the test's target is built, without benchmarks. DORVEL_TSAN_TEST names another
# test binary there (e.g. test_core with --gtest_filter='EvaluationSchedule*'). The build runs
# CMAKE_BUILD_PARALLEL_LEVEL jobs at once, all the CPUs when it is not set.
# Any ThreadSanitizer warning fails the run, also when every test passed: the sanitizer's exit
# status at the end of the process (66), or this script's when a report came from a child process.
set -euo pipefail
usage="usage: scripts/tsan.sh [--gtest_...]...
Builds test_threadstress (or DORVEL_TSAN_TEST) with ThreadSanitizer in build-tsan/ (or DORVEL_TSAN_BUILD_DIR)
and runs it in DORVEL_TSAN_JOBS shards (default CTEST_PARALLEL_LEVEL, else one a CPU; at most 6); the
arguments go to the test binary. Any ThreadSanitizer warning fails the run."
for argument in "$@"; do
  case "$argument" in
    -h|--help) echo "$usage"; exit 0 ;;
    --gtest_*) ;;
    *) echo "scripts/tsan.sh: unknown argument $argument (the test binary takes --gtest_ options)" >&2
       echo "$usage" >&2; exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEL_TSAN_BUILD_DIR:-$root/build-tsan}
if [ -f "$build/CMakeCache.txt" ]; then
  if ! grep -qx 'DORVEL_TSAN:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "scripts/tsan.sh: $build is not configured with DORVEL_TSAN=ON (see its CMakeCache.txt);" \
         "a run there would not be under ThreadSanitizer. Give DORVEL_TSAN_BUILD_DIR a folder of its own." >&2
    exit 2
  fi
else
  # g++'s ThreadSanitizer, as the normal build's compiler: the tree builds as it does there.
  cmake -S "$root" -B "$build" -G Ninja -DDORVEL_TSAN=ON -DDORVEL_BENCH=OFF >/dev/null
fi
test=${DORVEL_TSAN_TEST:-test_threadstress}
cmake --build "$build" --target "$test" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# halt_on_error=0: every race of the run is reported, not only the first; exitcode: the process
# ends with it when any was. A caller's own TSAN_OPTIONS come after these and may change them.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# The tests in shards run side by side (gtest's own sharding), each process with the sanitizer's
# memory of its own: DORVEL_TSAN_JOBS of them, else CTEST_PARALLEL_LEVEL, else one a CPU; at most 6.
jobs=${DORVEL_TSAN_JOBS:-${CTEST_PARALLEL_LEVEL:-$(nproc)}}
[ "$jobs" -le 6 ] || jobs=6
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((shard = 0; shard < jobs; ++shard)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard "$build/tests/$test" "$@" >"$logs/$shard" 2>&1 &
  pids+=($!)
done
status=0
for shard in "${!pids[@]}"; do
  wait "${pids[$shard]}" || { code=$?; [ "$status" != 0 ] || status=$code; }
  echo "---- shard $shard of $jobs ----"
  cat "$logs/$shard"
done
warnings=$(cat "$logs"/* | grep -c '^WARNING: ThreadSanitizer' || true)
if [ "$warnings" != 0 ]; then
  echo "scripts/tsan.sh: ThreadSanitizer reported $warnings warning(s)" >&2
  [ "$status" != 0 ] || status=66
fi
exit "$status"
