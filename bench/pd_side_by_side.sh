#!/usr/bin/env bash
# Side by side with Pure Data: a chain of Gain modules at 1.0 fed by a 440 Hz oscillator, rendered
# through a real plug-in build by the test host, against the same chain of [*~ 1] objects after
# [osc~ 440] into [writesf~] rendered by `pd -nogui -noaudio -batch`. Both run at 44.1 kHz in
# blocks of 64 and write a mono float WAV. Each tool also renders the patch without the chain, so
# that its start-up and file work can be taken off. The same chain fed by the host's input (an
# effect: from the plug-in device's output through the chain back into its input, the oscillator's
# render as the input file) is measured too, against the device's input straight into its output.
# The six renders take turns, three rounds, and the best time of each counts. Prints the times and
# the ratio of the chains' own costs (Dorvel over Pd), for each source.
#
#   bench/pd_side_by_side.sh [MODULES] [SECONDS]      (defaults: 1000 modules, 100 s)
# Environment: DORVEL_BUILD_DIR (default build/), PD (default pd), RUNS (default 3).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
take_arguments "$0" 2 "$@"
build=${DORVEL_BUILD_DIR:-$root/build}
modules=${1:-1000}
seconds=${2:-100}
runs=${RUNS:-3}
find_renderers
require_count MODULES "$modules" "a count of at least 1"
require_count SECONDS "$seconds" "whole seconds, at least 1"
require_count RUNS "$runs" "a count of at least 1"

make_private_home dorvel-pd

# [osc~ 440] through `count` [*~ 1] into [writesf~ 1].
pd_patch() {
  local count=$1 out=$2 i
  pd_patch_start "$out"
  printf '#X obj 10 190 osc~ 440;\n'                             # 9
  for ((i = 0; i < count; ++i)); do printf '#X obj 10 220 *~ 1;\n'; done  # 10 ...
  local previous=9
  for ((i = 0; i < count; ++i)); do
    printf '#X connect %d 0 %d 0;\n' "$previous" $((10 + i))
    previous=$((10 + i))
  done
  printf '#X connect %d 0 8 0;\n' "$previous"
}

gain_chain_layout "$modules" >"$work/patch.dorvel"
gain_chain_layout 0 >"$work/empty.dorvel"
gain_chain_layout "$modules" host >"$work/host-patch.dorvel"
gain_chain_layout 0 host >"$work/host-empty.dorvel"
pd_patch "$modules" "$work/pd-patch.wav" >"$work/patch.pd"
pd_patch 0 "$work/pd-empty.wav" >"$work/empty.pd"
# The host's input: the oscillator alone, rendered once.
dorvel "$work/empty.dorvel" "$work/host-input.wav" >"$work/last.log" 2>&1 || { cat "$work/last.log" >&2; exit 1; }

render_in_turns host
echo "$modules modules, $seconds s at 44100 Hz, block 64, best of $runs"
echo "fed by an oscillator:"
report_costs "$modules" module chain
echo "fed by the host's input (the effect's chain):"
report_costs "$modules" module chain "$host_patch" "$host_empty"
