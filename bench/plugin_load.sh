#!/usr/bin/env bash
# A host loading a plug-in it may never show: the test host loads the shared object, opens it
# (effOpen), resumes it and runs its first block of 512 frames, as a whole process. Dorvel's
# DORVELVSTP2.so against Debian's LSP compressor (lsp-plugins-vst) and MVerb (dpf-plugins-vst),
# taking turns; prints each one's median wall time and peak memory and Dorvel's ratios against
# LSP. With a display (or xvfb-run) it also times the editor's first open: the test host opens
# and closes the editor once, against the same for BEFORE_PLUGIN (another build's
# DORVELVSTP2.so, e.g. one whose editor is linked in) when given.
#
#   bench/plugin_load.sh                  (RUNS runs of each, default 7)
# Environment: DORVEL_BUILD_DIR (default build/), RUNS, LSP_PLUGIN, MVERB_PLUGIN, BEFORE_PLUGIN,
# BEFORE_HOST (the test host for BEFORE_PLUGIN, default the current one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench_common.sh"
take_arguments "$0" 0 "$@"
build=${DORVEL_BUILD_DIR:-$root/build}
runs=${RUNS:-7}
host=$build/tools/dorvel-testhost
dorvel=$build/plugins/DORVELVSTP2.so
lsp=${LSP_PLUGIN:-/usr/lib/vst/lsp-plugins/compressor-stereo.so}
mverb=${MVERB_PLUGIN:-/usr/lib/vst/MVerb-vst.so}
before=${BEFORE_PLUGIN:-}
before_host=${BEFORE_HOST:-$host}

for need in "$host" "$dorvel"; do
  [ -e "$need" ] || { echo "missing $need: run scripts/build.sh first" >&2; exit 1; }
done
for need in "$lsp" "$mverb"; do
  [ -e "$need" ] || { echo "missing $need: scripts/install-deps.sh installs lsp-plugins-vst and dpf-plugins-vst" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time: scripts/install-deps.sh installs time" >&2; exit 1; }
require_count RUNS "$runs" "a count of at least 1"

make_private_home dorvel-load

# One whole process: appends "wall-seconds peak-KiB" to the named file.
measure() {
  local out=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss")" >>"$out"
}

render() { measure "$1" env -u DISPLAY "$host" --plugin "$2" --output "$work/out.wav" --block 512 --seconds 0.0116; }

median() {  # column of a file
  sort -n -k"$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'
}

# One warm-up each, then the three take turns.
for plugin in "$dorvel" "$lsp" "$mverb"; do render "$work/warmup" "$plugin"; done
for ((i = 0; i < runs; ++i)); do
  render "$work/dorvel" "$dorvel"
  render "$work/lsp" "$lsp"
  render "$work/mverb" "$mverb"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {print a / b}'; }
report() {
  printf '%-26s wall %7.1f ms   peak %7.1f MiB\n' "$1" "$(ratio "$(median "$2" 1)" 1000)" \
    "$(ratio "$(median "$2" 2)" 1024)"
}
echo "load, effOpen, resume and one block; medians of $runs"
report "Dorvel DORVELVSTP2.so" "$work/dorvel"
report "LSP compressor-stereo" "$work/lsp"
report "MVerb" "$work/mverb"
printf 'Dorvel / LSP: wall %.2f, peak memory %.2f\n' \
  "$(ratio "$(median "$work/dorvel" 1)" "$(median "$work/lsp" 1)")" \
  "$(ratio "$(median "$work/dorvel" 2)" "$(median "$work/lsp" 2)")"

if [ -z "${DISPLAY:-}" ]; then
  echo "no display: the editor's first open is not timed (run under xvfb-run for it)"
  exit 0
fi
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
editor() { measure "$1" "$2" --editor --plugin "$3" --cycles 1 --idle-ms 0; }
editor "$work/warmup" "$host" "$dorvel"
[ -n "$before" ] && editor "$work/warmup" "$before_host" "$before"
for ((i = 0; i < runs; ++i)); do
  editor "$work/editor" "$host" "$dorvel"
  [ -n "$before" ] && editor "$work/editor-before" "$before_host" "$before"
done
echo "the editor's first open (load, open, close, unload); medians of $runs"
report "Dorvel DORVELVSTP2.so" "$work/editor"
if [ -n "$before" ]; then
  report "before: $(basename "$before")" "$work/editor-before"
  printf 'now / before: wall %.2f\n' "$(ratio "$(median "$work/editor" 1)" "$(median "$work/editor-before" 1)")"
fi
