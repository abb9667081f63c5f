#!/usr/bin/env bash
# Runs the whole test suite on a fresh clone: installs the packages, configures, builds, runs ctest;
# then the same suite once more in a sanitizer build of its own in build-asan/ (AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, their options set by CMake for every test; line
# tables only and no benchmarks, so that it builds fast; DORVEL_SANITIZE_RUN=0 skips it); then a
# bounded fuzzing run of the state chunk reader, the layout loader and the MIDI modules (a clang
# build of its own in build-fuzz/; DORVEL_FUZZ_SECONDS per target, default 30, 0 skips it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# ctest in the given build folder with any further arguments. GUI tests need an X display; give
# them a virtual one when there is none, with GDK's X11 backend, Mesa's software OpenGL and no
# accessibility bus.
run_ctest() {
  (
    cd "$1"
    shift
    export GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
      xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"
    else
      ctest --output-on-failure -j"$(nproc)" "$@"
    fi
  )
}

"$root/scripts/build.sh"
run_ctest "${DORVEL_BUILD_DIR:-$root/build}"

if [ "${DORVEL_SANITIZE_RUN:-1}" != 0 ]; then
  asan=$root/build-asan
  DORVEL_BUILD_DIR=$asan "$root/scripts/build.sh" -DDORVEL_SANITIZE=ON -DDORVEL_BENCH=OFF
  # The whole suite: none is left out. Tests that run a program from outside the project against
  # our builds (Ardour, its plug-in scanner) skip themselves in this build, as those programs
  # are not instrumented and cannot load instrumented plug-ins.
  run_ctest "$asan"
fi

seconds=${DORVEL_FUZZ_SECONDS:-30}
if [ "$seconds" != 0 ]; then
  "$root/scripts/fuzz.sh" "$seconds"
fi
