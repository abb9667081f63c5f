#!/usr/bin/env bash
# Side by side with Pure Data: a chain of Gain modules at 1.0 fed by a 440 Hz oscillator, rendered
# through a real plug-in build by the test host, against the same chain of [*~ 1] objects after
# [osc~ 440] into [writesf~] rendered by `pd -nogui -noaudio -batch`. Both run at 44.1 kHz in
# blocks of 64 and write a mono float WAV. Each tool also renders the patch without the chain, so
# that its start-up and file work can be taken off; the four renders take turns, three rounds, and
# the best time of each counts. Prints the four times and the ratio of the chains' own costs
# (Dorvel over Pd).
#
#   bench/pd_side_by_side.sh [MODULES] [SECONDS]      (defaults: 1000 modules, 100 s)
# Environment: DORVEL_BUILD_DIR (default build/), PD (default pd), RUNS (default 3).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
build=${DORVEL_BUILD_DIR:-$root/build}
modules=${1:-1000}
seconds=${2:-100}
runs=${RUNS:-3}
pd=${PD:-pd}
host=$build/tools/dorvel-testhost
plugin=$build/plugins/DORVELVSTP2.so

for need in "$host" "$plugin"; do
  [ -e "$need" ] || { echo "missing $need: run scripts/build.sh first" >&2; exit 1; }
done
command -v "$pd" >/dev/null || { echo "no $pd: scripts/install-deps.sh installs puredata-core" >&2; exit 1; }
require_count MODULES "$modules" "a count of at least 1"
require_count SECONDS "$seconds" "whole seconds, at least 1"
require_count RUNS "$runs" "a count of at least 1"

make_private_home dorvel-pd

# Constants of 440 Hz and amplitude 1 into an oscillator (sine), through `count` Gain modules at
# their default of 1.0, into the plug-in's first output.
dorvel_layout() {
  local count=$1 i previous=D_osc
  printf '<?xml version="1.0" encoding="ISO-8859-1"?>\n<BoardLayout>\n'
  printf '\t<DorvelGroup id="G_bench" displayName="Gain chain">\n'
  printf '\t\t<Dorvel type="PluginDuplex_0" id="D_plugin" displayName="Dorvel Plugin"/>\n'
  printf '\t\t<Dorvel type="com.quorel.Constant" id="D_freq" displayName="Frequency"><Parameter id="1">440</Parameter></Dorvel>\n'
  printf '\t\t<Dorvel type="com.quorel.Constant" id="D_amp" displayName="Amplitude"><Parameter id="1">1</Parameter></Dorvel>\n'
  printf '\t\t<Dorvel type="com.quorel.Oscillator" id="D_osc" displayName="Oscillator"/>\n'
  for ((i = 1; i <= count; ++i)); do
    printf '\t\t<Dorvel type="com.quorel.Gain" id="D_g%d" displayName="Gain %d"/>\n' "$i" "$i"
  done
  printf '\t\t<Link producerId="D_freq" producerChannel="0" listenerId="D_osc" listenerChannel="0"/>\n'
  printf '\t\t<Link producerId="D_amp" producerChannel="0" listenerId="D_osc" listenerChannel="1"/>\n'
  for ((i = 1; i <= count; ++i)); do
    printf '\t\t<Link producerId="%s" producerChannel="0" listenerId="D_g%d" listenerChannel="0"/>\n' "$previous" "$i"
    previous=D_g$i
  done
  printf '\t\t<Link producerId="%s" producerChannel="0" listenerId="D_plugin" listenerChannel="0"/>\n' "$previous"
  printf '\t</DorvelGroup>\n</BoardLayout>\n'
}

# [osc~ 440] through `count` [*~ 1] into [writesf~ 1]; at load: open the file, start writing, DSP
# on; after `seconds` of logical time: stop writing and quit. Pd's file writer runs in a thread of
# its own, which the DSP waits for only when its buffer is full, and which quitting may cut short
# of its last buffer: the length of Pd's file is not checked.
pd_patch() {
  local count=$1 out=$2 i
  printf '#N canvas 0 50 450 300 12;\n'
  printf '#X obj 10 10 loadbang;\n'                              # 0
  printf '#X obj 10 40 t b b b;\n'                               # 1
  printf '#X msg 10 70 open -bytes 4 %s \\, start;\n' "$out"    # 2
  printf '#X msg 120 70 \\; pd dsp 1;\n'                        # 3
  printf '#X obj 230 70 delay %d;\n' $((seconds * 1000))         # 4
  printf '#X obj 230 100 t b b;\n'                               # 5
  printf '#X msg 230 130 stop;\n'                                # 6
  printf '#X msg 300 130 \\; pd quit;\n'                        # 7
  printf '#X obj 10 160 writesf~ 1;\n'                           # 8
  printf '#X obj 10 190 osc~ 440;\n'                             # 9
  for ((i = 0; i < count; ++i)); do printf '#X obj 10 220 *~ 1;\n'; done  # 10 ...
  printf '#X connect 0 0 1 0;\n#X connect 1 2 2 0;\n#X connect 1 1 3 0;\n#X connect 1 0 4 0;\n'
  printf '#X connect 2 0 8 0;\n#X connect 4 0 5 0;\n#X connect 5 1 6 0;\n#X connect 5 0 7 0;\n#X connect 6 0 8 0;\n'
  local previous=9
  for ((i = 0; i < count; ++i)); do
    printf '#X connect %d 0 %d 0;\n' "$previous" $((10 + i))
    previous=$((10 + i))
  done
  printf '#X connect %d 0 8 0;\n' "$previous"
}

# Runs the command once; took = its wall-clock seconds.
time_of() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/last.log" 2>&1 || { cat "$work/last.log" >&2; echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
}

# The smaller of a best so far (empty: none) and a new time.
better() { awk -v best="$1" -v t="$2" 'BEGIN { printf "%.3f", (best == "" || t < best) ? t : best }'; }

# The rendered file (mono, 4-byte samples) must hold the whole length.
check_length() {
  local file=$1 expected=$((seconds * 44100 * 4)) bytes
  bytes=$(stat -c %s "$file" 2>/dev/null || echo 0)
  if [ "$bytes" -lt "$expected" ]; then
    echo "$file holds $bytes bytes, less than $seconds s of samples" >&2
    exit 1
  fi
}

dorvel_layout "$modules" >"$work/chain.dorvel"
dorvel_layout 0 >"$work/empty.dorvel"
pd_patch "$modules" "$work/pd-chain.wav" >"$work/chain.pd"
pd_patch 0 "$work/pd-empty.wav" >"$work/empty.pd"

dorvel() {
  "$host" --plugin "$plugin" --layout "$1" --output "$2" --seconds "$seconds" --rate 44100 --block 64 --channels 1
}
puredata() { "$pd" -nogui -noaudio -nomidi -batch -r 44100 -open "$1"; }

# The four renders take turns, so that a machine shared with other work treats them alike.
dorvel_chain="" dorvel_empty="" pd_chain="" pd_empty=""
for ((r = 0; r < runs; ++r)); do
  time_of dorvel "$work/chain.dorvel" "$work/dorvel-chain.wav"
  dorvel_chain=$(better "$dorvel_chain" "$took")
  time_of puredata "$work/chain.pd"
  pd_chain=$(better "$pd_chain" "$took")
  time_of dorvel "$work/empty.dorvel" "$work/dorvel-empty.wav"
  dorvel_empty=$(better "$dorvel_empty" "$took")
  time_of puredata "$work/empty.pd"
  pd_empty=$(better "$pd_empty" "$took")
done
for file in dorvel-chain dorvel-empty; do check_length "$work/$file.wav"; done

echo "$modules modules, $seconds s at 44100 Hz, block 64, best of $runs"
printf 'Dorvel with the chain:    %8.3f s\n' "$dorvel_chain"
printf 'Dorvel without the chain: %8.3f s\n' "$dorvel_empty"
printf 'Pd with the chain:        %8.3f s\n' "$pd_chain"
printf 'Pd without the chain:     %8.3f s\n' "$pd_empty"
awk -v dc="$dorvel_chain" -v de="$dorvel_empty" -v pc="$pd_chain" -v pe="$pd_empty" -v n="$modules" 'BEGIN {
  d = dc - de; p = pc - pe
  blocks = '"$seconds"' * 44100 / 64
  printf "chain cost: Dorvel %.3f s (%.1f ns per module per block), Pd %.3f s (%.1f ns)\n", d, d / n / blocks * 1e9, p, p / n / blocks * 1e9
  if (p > 0) printf "ratio of the chains\047 own costs (Dorvel / Pd): %.2f\n", d / p
  else print "Pd shows no cost for the chain: no ratio"
}'
