#!/usr/bin/env bash
# This build against another one (an earlier commit's, built the same way by scripts/build.sh) on
# the chain of Gain modules: a 440 Hz oscillator through MODULES Gain modules at GAIN into the
# plug-in's first output, rendered by each build's test host and plug-in as pd_side_by_side.sh
# renders it, and the oscillator alone. The four renders take turns, RUNS rounds, and the fastest
# of each counts, by wall clock and by processor time (user and system). Prints the times, each
# build's chain cost (the render with the chain less the one without) and the ratio of the costs,
# this build over the other. The two builds' renders with the chain must be the same to the bit.
#
#   bench/build_side_by_side.sh OTHER_BUILD [MODULES] [SECONDS] [GAIN]
#                                             (defaults: 1000 modules, 100 s, gain 0.99)
# Environment: DORVEL_BUILD_DIR (this build, default build/), RUNS (default 5), CACHE_LOAD (CPUs,
# as taskset takes them, for a loop that writes a line of every 64 bytes of 64 MiB over and over
# beside the renders, one loop a CPU listed: a load that fills the caches). Run it under
# `taskset -c N` to keep both builds on one CPU.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
usage() { sed -n '10,15p' "$0" | sed 's/^# \{0,1\}//'; }
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  ''|-*) usage >&2; exit 2 ;;
esac
other=$1
build=${DORVEL_BUILD_DIR:-$root/build}
modules=${2:-1000}
seconds=${3:-100}
gain=${4:-0.99}
runs=${RUNS:-5}
require_count MODULES "$modules" "a count of at least 1"
require_count SECONDS "$seconds" "whole seconds, at least 1"
require_count RUNS "$runs" "a count of at least 1"
awk -v g="$gain" 'BEGIN { exit !(g ~ /^[0-9]+(\.[0-9]+)?$/) }' || { echo "GAIN must be a plain number" >&2; exit 2; }
for need in "$build" "$other"; do
  for file in tools/dorvel-testhost plugins/DORVELVSTP2.so; do
    [ -e "$need/$file" ] || { echo "missing $need/$file: build it with scripts/build.sh first" >&2; exit 1; }
  done
done

make_private_home dorvel-builds

# The cache load, ended with the script.
loads=()
stop_loads() {
  local pid
  for pid in "${loads[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_loads EXIT
if [ -n "${CACHE_LOAD:-}" ]; then
  command -v python3 >/dev/null || { echo "CACHE_LOAD needs python3" >&2; exit 1; }
  for cpu in $(echo "$CACHE_LOAD" | tr ',' ' '); do
    taskset -c "$cpu" python3 -c '
block = bytearray(64 << 20)
line = bytes(len(block[::64]))
while True:
    block[::64] = line' &
    loads+=($!)
  done
fi

gain_chain_layout "$modules" osc "$gain" >"$work/patch.dorvel"
gain_chain_layout 0 osc >"$work/empty.dorvel"

# One render by the build in $1 of the layout $2 into $3; sets wall and cpu (seconds).
render_by() {
  local times TIMEFORMAT='%3R %3U %3S'
  times=$( { time "$1/tools/dorvel-testhost" --plugin "$1/plugins/DORVELVSTP2.so" --layout "$2" --output "$3" \
    --seconds "$seconds" --rate 44100 --block 64 --channels 1 >"$work/last.log" 2>&1; } 2>&1 ) ||
    { cat "$work/last.log" >&2; echo "failed: the render of $2 by $1" >&2; exit 1; }
  wall=${times%% *}
  cpu=$(awk -v t="$times" 'BEGIN { split(t, f, " "); printf "%.3f", f[2] + f[3] }')
}

declare -A best_wall best_cpu
for ((r = 0; r < runs; ++r)); do
  for which in this:patch other:patch this:empty other:empty; do
    side=${which%%:*} layout=${which##*:}
    dir=$build
    [ "$side" = other ] && dir=$other
    render_by "$dir" "$work/$layout.dorvel" "$work/$side-$layout.wav"
    best_wall[$which]=$(better "${best_wall[$which]:-}" "$wall")
    best_cpu[$which]=$(better "${best_cpu[$which]:-}" "$cpu")
  done
done
for which in this-patch other-patch this-empty other-empty; do check_length "$work/$which.wav"; done
# The samples, past the header (whose peak chunk holds the time of the render).
header=$(( $(stat -c %s "$work/this-patch.wav") - seconds * 44100 * 4 ))
cmp -s -i "$header" "$work/this-patch.wav" "$work/other-patch.wav" ||
  { echo "the two builds' chains rendered different samples" >&2; exit 1; }

echo "$modules Gain modules at $gain, $seconds s at 44100 Hz, block 64, fastest of $runs; the same output"
for clock in wall cpu; do
  declare -n best=best_$clock
  awk -v clock="$clock" -v tp="${best[this:patch]}" -v te="${best[this:empty]}" -v op="${best[other:patch]}" \
      -v oe="${best[other:empty]}" -v n="$modules" -v seconds="$seconds" 'BEGIN {
    blocks = seconds * 44100 / 64
    printf "%s: this build %.3f s with the chain, %.3f s without; the other %.3f s, %.3f s\n", clock, tp, te, op, oe
    printf "%s: chain cost this build %.3f s (%.2f ns per module per block), the other %.3f s (%.2f ns)\n", clock, tp - te, (tp - te) / n / blocks * 1e9, op - oe, (op - oe) / n / blocks * 1e9
    if (op > oe) printf "%s: chain cost, this build / the other: %.3f; whole render %.3f\n", clock, (tp - te) / (op - oe), tp / op
  }'
done
