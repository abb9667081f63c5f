#!/usr/bin/env bash
# The bridge at the live level: the test host plays the stereo effect build's pass-through patch at
# the pace of the audio (--realtime), RUNS times bridged (DORVEL_BRIDGE=1) and RUNS times in process
# (DORVEL_BRIDGE=0) in turns, for each block size in BLOCKS, and counts the blocks of each render
# that differ from an unpaced in-process render of the same input (a block the bridge did not get
# back in time is silence), and the process calls that took longer than their block's period (the
# test host times each). Prints each run's counts and each side's totals.
#
#   bench/bridge_live.sh            (RUNS=16, BLOCKS="64 32", PLAYED=1.5 seconds)
# Environment: DORVEL_BUILD_DIR (default build/), RUNS, BLOCKS, PLAYED; HOST_PRIORITY=N plays the
# blocks at the real-time priority N (the test host's --priority: SCHED_FIFO, as hosts' audio threads
# run), where the system allows it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
take_arguments "$0" 0 "$@"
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

[ -n "$priority" ] && require_count HOST_PRIORITY "$priority" "a real-time priority of at least 1"

# One render; prints the calls past their period, the longest call in microseconds, the blocks unlike
# the reference and the blocks.
render() {
  local bridge=$1 block=$2 reference=$3
  DORVEL_BRIDGE=$bridge "$host" --plugin "$plugin" --pass-through --input "$input" ${priority:+--priority "$priority"} \
    --seconds "$seconds" --rate 44100 --block "$block" --realtime --output "$work/out.wav" \
    --reference "$reference" | sed -n -e 's/^blocks unlike the reference: \([0-9]*\) of \([0-9]*\)$/\1 \2/p' \
      -e 's/^calls past their period: \([0-9]*\) of .*longest \([0-9.]*\) us)$/\1 \2/p' | tr '\n' ' '
  echo
}

lscpu | sed -n 's/^Model name: *//p'
for block in $blocks; do
  reference=$work/reference-$block.wav
  DORVEL_BRIDGE=0 "$host" --plugin "$plugin" --pass-through --input "$input" --seconds "$seconds" --rate 44100 \
    --block "$block" --output "$reference" >/dev/null
  lost_bridged=0 lost_local=0 total=0 runs_lossy=0 held_bridged=0 held_local=0
  bridged_list="" local_list="" bridged_held="" local_held="" bridged_longest="" local_longest=""
  for ((run = 1; run <= runs; ++run)); do
    read -r held longest bridged of < <(render 1 "$block" "$reference")
    read -r local_past local_long local _ < <(render 0 "$block" "$reference")
    bridged_list+=" $bridged" local_list+=" $local"
    bridged_held+=" $held" local_held+=" $local_past"
    bridged_longest+=" ${longest%.*}" local_longest+=" ${local_long%.*}"
    lost_bridged=$((lost_bridged + bridged)) lost_local=$((lost_local + local)) total=$((total + of))
    held_bridged=$((held_bridged + held)) held_local=$((held_local + local_past))
    [ "$bridged" -gt 0 ] && runs_lossy=$((runs_lossy + 1))
  done
  echo "blocks of $block: $((total / runs)) a run, ${priority:+SCHED_FIFO $priority, }load $(cut -d' ' -f1 /proc/loadavg)"
  echo "  bridged lost:      $bridged_list  (total $lost_bridged, $runs_lossy of $runs runs lost any)"
  echo "  bridged past period:$bridged_held  (total $held_bridged; longest call, us:$bridged_longest)"
  echo "  in process lost:   $local_list  (total $lost_local)"
  echo "  in process past:   $local_held  (total $held_local; longest call, us:$local_longest)"
done
