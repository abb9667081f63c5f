#!/usr/bin/env bash
# Side by side with Pure Data on a mixed patch: VOICES voices, each a sine oscillator at its own
# frequency through a biquad low-pass (2 kHz, one octave wide), multiplied by a 0.5 Hz sine
# oscillator of its own; all voices summed into one input and scaled by 1/VOICES into the output.
# Dorvel renders it through a real plug-in build in the test host; Pd renders [osc~ F] into
# [biquad~] with the same coefficients, times [osc~ 0.5] in [*~], all into one [*~ 1/VOICES] and
# [writesf~], with `pd -nogui -noaudio -batch`. Both at 44.1 kHz in blocks of 64, mono float WAV.
# Each tool also renders the patch without the voices (the scaling into the output alone), so
# that start-up, file work and fixed cost come off; the four renders take turns, and the best of
# each counts. Both renders with the voices must hold each voice's tone at the power the patch
# gives it (the filter's response times the modulation's half) and almost nothing else
# (dorvel-spectrumcheck). Prints the times and the ratio of the voices' own costs (Dorvel / Pd).
#
#   bench/pd_mixed.sh [VOICES] [SECONDS]      (defaults: 200 voices, 100 s)
# Environment: DORVEL_BUILD_DIR (default build/), PD (default pd), RUNS (default 5).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
take_arguments "$0" 2 "$@"
build=${DORVEL_BUILD_DIR:-$root/build}
voices=${1:-200}
seconds=${2:-100}
runs=${RUNS:-5}
find_renderers
check=$build/tools/dorvel-spectrumcheck
[ -e "$check" ] || { echo "missing $check: run scripts/build.sh first" >&2; exit 1; }
require_count VOICES "$voices" "a count of at least 1"
require_count SECONDS "$seconds" "whole seconds, at least 6"
require_count RUNS "$runs" "a count of at least 1"
[ "$seconds" -ge 6 ] || { echo "SECONDS must be at least 6: the check reads a long stretch" >&2; exit 2; }
# Voices 3 Hz apart at the least, so that each one's band (its frequency +-1 Hz) holds it alone.
step=$((15000 / voices))
[ "$step" -ge 3 ] || { echo "VOICES must be at most 5000" >&2; exit 2; }

make_private_home dorvel-pd-mixed

cutoff=2000
lfo=0.5
scale=$(awk -v n="$voices" 'BEGIN { printf "%.17g", 1 / n }')
frequency() { awk -v i="$1" -v s="$step" 'BEGIN { printf "%.2f", 100.37 + i * s }'; }

# The biquad module's low-pass design at one octave, as b0 b1 b2 a1 a2 (normalised by a0).
coefficients=$(awk -v f="$cutoff" 'BEGIN {
  pi = 3.14159265358979323846; w0 = 2 * pi * f / 44100; s = sin(w0); c = cos(w0)
  x = 0.34657359027997264 * w0 / s; alpha = s * (exp(x) - exp(-x)) / 2
  a0 = 1 + alpha
  printf "%.17g %.17g %.17g %.17g %.17g", (1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0
}')
read -r b0 b1 b2 a1 a2 <<<"$coefficients"

# Each voice's tone: the filter's power gain at its frequency, times the scale squared, times a
# quarter (a sine of amplitude A times a full-scale sine has the mean square A^2 / 4).
expected_tones() {
  local i
  for ((i = 0; i < voices; ++i)); do
    awk -v f="$(frequency "$i")" -v g="$scale" -v b0="$b0" -v b1="$b1" -v b2="$b2" -v a1="$a1" -v a2="$a2" 'BEGIN {
      w = 2 * 3.14159265358979323846 * f / 44100
      nr = b0 + b1 * cos(w) + b2 * cos(2 * w); ni = -b1 * sin(w) - b2 * sin(2 * w)
      dr = 1 + a1 * cos(w) + a2 * cos(2 * w); di = -a1 * sin(w) - a2 * sin(2 * w)
      printf "%s %.17g\n", f, (nr * nr + ni * ni) / (dr * dr + di * di) * g * g / 4
    }'
  done
}

# Shared constants (amplitude 1, the cutoff, the modulator's rate) and, per voice, a frequency
# constant, an oscillator, a biquad filter (low pass, the default), a modulating oscillator and
# a binary operator set to "*"; every voice into the first input of a Gain at 1/VOICES.
dorvel_layout() {
  local count=$1 i
  dorvel_layout_start "Mixed voices"
  printf '\t\t<Dorvel type="com.quorel.Constant" id="D_amp" displayName="Amplitude"><Parameter id="1">1</Parameter></Dorvel>\n'
  printf '\t\t<Dorvel type="com.quorel.Constant" id="D_cut" displayName="Cutoff"><Parameter id="1">%s</Parameter></Dorvel>\n' "$cutoff"
  printf '\t\t<Dorvel type="com.quorel.Constant" id="D_rate" displayName="Rate"><Parameter id="1">%s</Parameter></Dorvel>\n' "$lfo"
  printf '\t\t<Dorvel type="com.quorel.Gain" id="D_sum" displayName="Sum"><Parameter id="0">%s</Parameter></Dorvel>\n' "$scale"
  for ((i = 0; i < count; ++i)); do
    printf '\t\t<Dorvel type="com.quorel.Constant" id="D_f%d" displayName="Frequency %d"><Parameter id="1">%s</Parameter></Dorvel>\n' "$i" "$i" "$(frequency "$i")"
    printf '\t\t<Dorvel type="com.quorel.Oscillator" id="D_o%d" displayName="Oscillator %d"/>\n' "$i" "$i"
    printf '\t\t<Dorvel type="com.quorel.BiquadFilter" id="D_b%d" displayName="Filter %d"/>\n' "$i" "$i"
    printf '\t\t<Dorvel type="com.quorel.Oscillator" id="D_l%d" displayName="Modulator %d"/>\n' "$i" "$i"
    printf '\t\t<Dorvel type="com.quorel.BinaryOperator" id="D_m%d" displayName="Times %d"><Parameter id="0">2</Parameter></Dorvel>\n' "$i" "$i"
  done
  link() { printf '\t\t<Link producerId="%s" producerChannel="0" listenerId="%s" listenerChannel="%d"/>\n' "$1" "$2" "$3"; }
  for ((i = 0; i < count; ++i)); do
    link "D_f$i" "D_o$i" 0
    link D_amp "D_o$i" 1
    link "D_o$i" "D_b$i" 0
    link D_cut "D_b$i" 1
    link D_rate "D_l$i" 0
    link D_amp "D_l$i" 1
    link "D_b$i" "D_m$i" 0
    link "D_l$i" "D_m$i" 1
    link "D_m$i" D_sum 0
  done
  link D_sum D_plugin 0
  dorvel_layout_end
}

# Object 9 the scaling [*~ 1/VOICES] into the writer; then four objects a voice: [osc~ F],
# [biquad~ fb1 fb2 ff1 ff2 ff3], [osc~ 0.5], [*~].
pd_patch() {
  local count=$1 out=$2 i v
  pd_patch_start "$out"
  printf '#X obj 10 190 *~ %s;\n' "$scale"
  for ((i = 0; i < count; ++i)); do
    printf '#X obj 10 220 osc~ %s;\n' "$(frequency "$i")"
    printf '#X obj 10 250 biquad~ %s %s %s %s %s;\n' "$(awk -v x="$a1" 'BEGIN { printf "%.17g", -x }')" \
      "$(awk -v x="$a2" 'BEGIN { printf "%.17g", -x }')" "$b0" "$b1" "$b2"
    printf '#X obj 120 220 osc~ %s;\n' "$lfo"
    printf '#X obj 10 280 *~;\n'
  done
  printf '#X connect 9 0 8 0;\n'
  for ((i = 0; i < count; ++i)); do
    v=$((10 + 4 * i))
    printf '#X connect %d 0 %d 0;\n#X connect %d 0 %d 0;\n' "$v" $((v + 1)) $((v + 1)) $((v + 3))
    printf '#X connect %d 0 %d 1;\n#X connect %d 0 9 0;\n' $((v + 2)) $((v + 3)) $((v + 3))
  done
}

dorvel_layout "$voices" >"$work/patch.dorvel"
dorvel_layout 0 >"$work/empty.dorvel"
pd_patch "$voices" "$work/pd-patch.wav" >"$work/patch.pd"
pd_patch 0 "$work/pd-empty.wav" >"$work/empty.pd"
expected_tones >"$work/tones.txt"

render_in_turns
(cd "$work" && "$check" dorvel-patch.wav tones.txt && "$check" pd-patch.wav tones.txt)

echo "$voices voices, $seconds s at 44100 Hz, block 64, best of $runs"
report_costs "$voices" voice voices
