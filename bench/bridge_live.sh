#!/usr/bin/env bash
# The bridge at the live level: the test host plays the stereo effect build's pass-through patch at
# the pace of the audio (--realtime), RUNS times bridged (DORVEL_BRIDGE=1) and RUNS times in process
# (DORVEL_BRIDGE=0) in turns, for each block size in BLOCKS, and counts the blocks of each render
# that differ from an unpaced in-process render of the same input (a block the bridge did not get
# back in time is silence). Prints each run's count and each side's total.
#
#   bench/bridge_live.sh            (RUNS=16, BLOCKS="64 32", PLAYED=1.5 seconds)
# Environment: DORVEL_BUILD_DIR (default build/), RUNS, BLOCKS, PLAYED; HOST_PRIORITY=N runs the
# test host at the real-time priority N (SCHED_FIFO, as hosts' audio threads run), when allowed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
build=${DORVEL_BUILD_DIR:-$root/build}
runs=${RUNS:-16}
blocks=${BLOCKS:-64 32}
seconds=${PLAYED:-1.5}
priority=${HOST_PRIORITY:-}
host=$build/tools/dorvel-testhost
plugin=$build/plugins/DORVELVSTP2.so

for need in "$host" "$plugin" "$build/plugins/DORVELVSTP2/dorvel-bridge"; do
  [ -e "$need" ] || { echo "missing $need: run scripts/build.sh first" >&2; exit 1; }
done
command -v sox >/dev/null || { echo "no sox: scripts/install-deps.sh installs it" >&2; exit 1; }
require_count RUNS "$runs" "a count of at least 1"
for block in $blocks; do require_count BLOCKS "$block" "block sizes of at least 1 frame"; done

make_private_home dorvel-bridge-live
input=$work/input.wav
sox -q -n -r 44100 -c 2 -b 32 -e floating-point "$input" synth "$seconds" sine 441 sine 662 gain -6

launcher=()
[ -n "$priority" ] && launcher=(chrt -f "$priority")

# One render; prints the count of blocks unlike the reference.
render() {
  local bridge=$1 block=$2 reference=$3
  DORVEL_BRIDGE=$bridge "${launcher[@]}" "$host" --plugin "$plugin" --pass-through --input "$input" \
    --seconds "$seconds" --rate 44100 --block "$block" --realtime --output "$work/out.wav" \
    --reference "$reference" | sed -n 's/^blocks unlike the reference: \([0-9]*\) of \([0-9]*\)$/\1 \2/p'
}

lscpu | sed -n 's/^Model name: *//p'
for block in $blocks; do
  reference=$work/reference-$block.wav
  DORVEL_BRIDGE=0 "$host" --plugin "$plugin" --pass-through --input "$input" --seconds "$seconds" --rate 44100 \
    --block "$block" --output "$reference" >/dev/null
  lost_bridged=0 lost_local=0 total=0 runs_lossy=0
  bridged_list="" local_list=""
  for ((run = 1; run <= runs; ++run)); do
    read -r bridged of < <(render 1 "$block" "$reference")
    read -r local _ < <(render 0 "$block" "$reference")
    bridged_list+=" $bridged" local_list+=" $local"
    lost_bridged=$((lost_bridged + bridged)) lost_local=$((lost_local + local)) total=$((total + of))
    [ "$bridged" -gt 0 ] && runs_lossy=$((runs_lossy + 1))
  done
  echo "blocks of $block: $((total / runs)) a run, load $(cut -d' ' -f1 /proc/loadavg)"
  echo "  bridged lost:   $bridged_list  (total $lost_bridged, $runs_lossy of $runs runs lost any)"
  echo "  in process lost:$local_list  (total $lost_local)"
done
