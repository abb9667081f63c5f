#!/usr/bin/env bash
# Runs the whole test suite on a fresh clone: installs the packages, configures, builds, runs ctest;
# then the thread stress under ThreadSanitizer in a build of its own in build-tsan/
# (scripts/tsan.sh: that test's target alone, no benchmarks; any warning fails the run); then the
# same suite once more in a clang build of its own in build-asan/ (AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, their options set by CMake for every test; line
# tables only and no benchmarks, so that it builds fast), whose objects also carry libFuzzer's
# coverage, so that the same build then runs every fuzz target for a bounded time
# (DORVEL_FUZZ_SECONDS per target, default 30). DORVEL_TSAN_RUN=0 skips the ThreadSanitizer run,
# DORVEL_SANITIZE_RUN=0 the sanitizer suite, DORVEL_FUZZ_SECONDS=0 the fuzzing; with both of the
# last two, build-asan/ is not built. DORVEL_PRUNE_BUILD=1 (CI, whose clone is thrown away)
# removes the first build's folder once its suite has passed, and the ThreadSanitizer one once its
# run has, so that no two build folders take the disk at once.
# CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs and CTEST_PARALLEL_LEVEL the suites', the
# ThreadSanitizer shards' (unless DORVEL_TSAN_JOBS) and the fuzz targets' at a time (all the CPUs for
# each when not set; at most 6 shards and 6 fuzz targets). A relative DORVEL_BUILD_DIR is taken from
# the current folder.
set -euo pipefail
usage="usage: scripts/test.sh
Installs the packages, builds, and runs the whole suite (ctest), the thread stress under ThreadSanitizer,
the suite in a sanitizer build and the fuzz targets. It takes no arguments; the environment sets it up:
DORVEL_TSAN_RUN=0, DORVEL_SANITIZE_RUN=0, DORVEL_FUZZ_SECONDS=N (0: no fuzzing), DORVEL_PRUNE_BUILD=1,
DORVEL_BUILD_DIR, CMAKE_BUILD_PARALLEL_LEVEL, CTEST_PARALLEL_LEVEL, DORVEL_TSAN_JOBS."
case "${1:-}" in
  "") ;;
  -h|--help) echo "$usage"; exit 0 ;;
  *) echo "scripts/test.sh: unknown argument $1" >&2; echo "$usage" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEL_BUILD_DIR:-$root/build}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
"$root/scripts/install-deps.sh"

# ctest in the given build folder with any further arguments. GUI tests need an X display; give
# them a virtual one when there is none, with GDK's X11 backend, Mesa's software OpenGL and no
# accessibility bus.
run_ctest() {
  (
    cd "$1"
    shift
    export GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
    status=0
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@" || status=$?
    else
      ctest --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@" || status=$?
    fi
    # A failed run's failures once more at its very end, where a reader of only the last lines of
    # a long log finds them.
    if [ "$status" != 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
      echo "---- the failures of this run ($(pwd)) ----"
      grep -E -A6 ': Failure$|^\[  FAILED  \]|ERROR: [A-Za-z]+Sanitizer|runtime error:|Tracer caught|\*\*\*Timeout' Testing/Temporary/LastTest.log | head -120 || true
    fi
    exit "$status"
  )
}

DORVEL_BUILD_DIR=$build "$root/scripts/build.sh"
run_ctest "$build"
if [ "${DORVEL_PRUNE_BUILD:-0}" = 1 ]; then
  rm -rf "$build"
fi

# The thread stress under ThreadSanitizer in build-tsan/ (only its target, no benchmarks): any
# warning fails the run.
if [ "${DORVEL_TSAN_RUN:-1}" != 0 ]; then
  "$root/scripts/tsan.sh"
  if [ "${DORVEL_PRUNE_BUILD:-0}" = 1 ]; then
    rm -rf "${DORVEL_TSAN_BUILD_DIR:-$root/build-tsan}"
  fi
fi

sanitize=${DORVEL_SANITIZE_RUN:-1}
seconds=${DORVEL_FUZZ_SECONDS:-30}
if [ "$sanitize" != 0 ] || [ "$seconds" != 0 ]; then
  asan=$root/build-asan
  DORVEL_BUILD_DIR=$asan "$root/scripts/build.sh" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DDORVEL_FUZZ=ON -DDORVEL_BENCH=OFF -DDORVEL_FUZZ_SECONDS="$seconds" -DDORVEL_FUZZ_SEED="${DORVEL_FUZZ_SEED:-1}"
  if [ "$sanitize" != 0 ]; then
    # The whole suite: none is left out. Tests that run a program from outside the project against
    # our builds (Ardour, its plug-in scanner) skip themselves in this build, as those programs
    # are not instrumented and cannot load instrumented plug-ins.
    run_ctest "$asan" -E '^fuzz_'
  fi
  if [ "$seconds" != 0 ]; then
    # A few targets at a time: each may take up to its 2 GiB memory limit. A crash leaves its
    # input as build-asan/fuzz/<target>-crash-*.
    jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}; [ "$jobs" -gt 6 ] && jobs=6
    (cd "$asan" && ctest --output-on-failure -j"$jobs" -R '^fuzz_')
  fi
fi
