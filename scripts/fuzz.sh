#!/usr/bin/env bash
# Fuzzes the state chunk reader, the layout loader, the MIDI modules, the skin file, the media file
# readers, the control modules' text readers, the presets dialog's drop text, the OSC packet readers,
# the group catalog reader, the group factory's two caches, the skin archive check and extraction, the
# lookup table editor's clipboard text, the step sequencer's saved state, the version check's answer,
# the canvas's drops, the event records a ReWire device returns, the module-interface plug-in state,
# the spectral graphs' attributes and curve drops, the Audio Unit property lists, caches and ClassInfo,
# the VST3 preset files, caches and states, and the XML depth scan against TinyXML for a bounded time
# in a clang build folder of its own
# (coverage instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer over the whole library).
#   scripts/fuzz.sh [seconds per target, default 30]
# DORVEL_FUZZ_SEED fixes the inputs walked (default 1, the same every run); 0 takes a new seed each run.
# A crash leaves its input as build-fuzz/fuzz/<target>-crash-*; the script then fails.
# CTEST_PARALLEL_LEVEL runs that many targets at a time (default: one a CPU), at most 6.
set -euo pipefail
usage="usage: scripts/fuzz.sh [SECONDS]
Builds the libFuzzer targets in build-fuzz/ (or DORVEL_FUZZ_BUILD_DIR) and runs each for SECONDS (default 30)."
case "${1:-}" in
  -h|--help) echo "$usage"; exit 0 ;;
esac
if [ $# -gt 1 ] || { [ $# = 1 ] && ! [[ $1 =~ ^[0-9]+$ ]]; }; then
  echo "scripts/fuzz.sh: the one argument is a number of seconds" >&2; echo "$usage" >&2; exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${DORVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDORVEL_FUZZ=ON -DDORVEL_TESTS=OFF -DDORVEL_BENCH=OFF -DDORVEL_FUZZ_SECONDS="$seconds" \
  -DDORVEL_FUZZ_SEED="${DORVEL_FUZZ_SEED:-1}" >/dev/null
cmake --build "$build" --target fuzz_state_chunk fuzz_layout_loader fuzz_midi_modules fuzz_skin_file fuzz_midi_file \
  fuzz_pvoc_file fuzz_media_pool fuzz_control_texts fuzz_preset_drop fuzz_osc_packet fuzz_audio_file_player \
  fuzz_midi_packets fuzz_file_loop_infos fuzz_group_catalog fuzz_group_caches fuzz_table_clipboard \
  fuzz_vst2_fxbank fuzz_vst2_caches fuzz_vst2_state fuzz_skin_archive fuzz_step_sequencer_state fuzz_version_check \
  fuzz_drop_dispatch fuzz_rewire_events fuzz_module_state fuzz_spectral_graph fuzz_curve_drop \
  fuzz_au_plist fuzz_au_caches fuzz_au_classinfo fuzz_vst3_preset fuzz_vst3_caches fuzz_vst3_state fuzz_xml_nesting \
  fuzz_make_seeds
cd "$build"
# A few targets at a time: each may take up to its 2 GiB memory limit.
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}; [ "$jobs" -gt 6 ] && jobs=6
exec ctest --output-on-failure -j"$jobs" -R '^fuzz_'
