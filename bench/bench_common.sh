# Shared by the whole-process benchmark scripts (sourced, not run).

# The script's own header (its first comment block) as its usage.
print_usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$1"
}

# Takes the script's arguments before anything is built, run or written: --help (or -h) prints its
# usage; another option, or more than MAX arguments, is refused with its usage (status 2).
take_arguments() {
  local script=$1 max=$2 argument count=0
  shift 2
  for argument in "$@"; do
    case $argument in
      -h|--help) print_usage "$script"; exit 0 ;;
      -*) echo "$(basename "$script"): unknown option $argument" >&2; print_usage "$script" >&2; exit 2 ;;
      *) count=$((count + 1)) ;;
    esac
  done
  if [ "$count" -gt "$max" ]; then
    echo "$(basename "$script"): at most $max argument(s)" >&2
    print_usage "$script" >&2
    exit 2
  fi
}

# Fails with the message unless the value is a whole count of at least 1.
require_count() {
  case $2 in ''|*[!0-9]*|0) echo "$1 must be $3" >&2; exit 2 ;; esac
}

# A work folder removed at exit, in $work, with a private home in it: the plug-ins write their logs
# and preferences there, not under the user's.
make_private_home() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
}

# ---- Side by side with Pure Data (pd_side_by_side.sh, pd_mixed.sh) ----------------------------
# Both need: $build (the build folder), $seconds (the render's length) and $work.

# Sets host, plugin and pd ($PD, default pd), failing when one is missing.
find_renderers() {
  host=$build/tools/dorvel-testhost
  plugin=$build/plugins/DORVELVSTP2.so
  pd=${PD:-pd}
  local need
  for need in "$host" "$plugin"; do
    [ -e "$need" ] || { echo "missing $need: run scripts/build.sh first" >&2; exit 1; }
  done
  command -v "$pd" >/dev/null || { echo "no $pd: scripts/install-deps.sh installs puredata-core" >&2; exit 1; }
}

# A layout through the plug-in build, mono, 44.1 kHz in blocks of 64, with the host's input from
# the WAV file INPUT when given (it then sets the length; silence else); and a Pd patch the same.
#   dorvel LAYOUT OUTPUT [INPUT]
dorvel() {
  "$host" --plugin "$plugin" --layout "$1" --output "$2" ${3:+--input "$3"} --seconds "$seconds" --rate 44100 \
    --block 64 --channels 1
}
puredata() { "$pd" -nogui -noaudio -nomidi -batch -r 44100 -open "$1"; }

# The start of a layout: one group holding the plug-in device (D_plugin); dorvel_layout_end closes it.
dorvel_layout_start() {
  printf '<?xml version="1.0" encoding="ISO-8859-1"?>\n<BoardLayout>\n'
  printf '\t<DorvelGroup id="G_bench" displayName="%s">\n' "$1"
  printf '\t\t<Dorvel type="PluginDuplex_0" id="D_plugin" displayName="Dorvel Plugin"/>\n'
}
dorvel_layout_end() { printf '\t</DorvelGroup>\n</BoardLayout>\n'; }

# Constants of 440 Hz and amplitude 1 into an oscillator (sine), through `count` Gain modules at
# GAIN (default: their default of 1.0), into the plug-in's first output; fed "host", the
# plug-in's first input through the Gain modules into its first output.
#   gain_chain_layout COUNT [osc|host] [GAIN]
gain_chain_layout() {
  local count=$1 fed=${2:-osc} gain=${3:-} i previous=D_osc value=
  [ -n "$gain" ] && value="<Parameter id=\"0\">$gain</Parameter>"
  dorvel_layout_start "Gain chain"
  if [ "$fed" = osc ]; then
    printf '\t\t<Dorvel type="com.quorel.Constant" id="D_freq" displayName="Frequency"><Parameter id="1">440</Parameter></Dorvel>\n'
    printf '\t\t<Dorvel type="com.quorel.Constant" id="D_amp" displayName="Amplitude"><Parameter id="1">1</Parameter></Dorvel>\n'
    printf '\t\t<Dorvel type="com.quorel.Oscillator" id="D_osc" displayName="Oscillator"/>\n'
  else
    previous=D_plugin
  fi
  for ((i = 1; i <= count; ++i)); do
    printf '\t\t<Dorvel type="com.quorel.Gain" id="D_g%d" displayName="Gain %d">%s</Dorvel>\n' "$i" "$i" "$value"
  done
  if [ "$fed" = osc ]; then
    printf '\t\t<Link producerId="D_freq" producerChannel="0" listenerId="D_osc" listenerChannel="0"/>\n'
    printf '\t\t<Link producerId="D_amp" producerChannel="0" listenerId="D_osc" listenerChannel="1"/>\n'
  fi
  for ((i = 1; i <= count; ++i)); do
    printf '\t\t<Link producerId="%s" producerChannel="0" listenerId="D_g%d" listenerChannel="0"/>\n' "$previous" "$i"
    previous=D_g$i
  done
  printf '\t\t<Link producerId="%s" producerChannel="0" listenerId="D_plugin" listenerChannel="0"/>\n' "$previous"
  dorvel_layout_end
}

# Objects 0 to 8 of a Pd patch writing OUT, with their connections: at load, open the file,
# start writing, DSP on; after $seconds of logical time, stop writing and quit. Object 8 is
# [writesf~ 1]: the patch's own objects start at 9 and end there. Pd's file writer runs in a
# thread of its own, which the DSP waits for only when its buffer is full, and which quitting
# may cut short of its last buffer: the length of Pd's file is not checked.
pd_patch_start() {
  printf '#N canvas 0 50 450 300 12;\n'
  printf '#X obj 10 10 loadbang;\n'                              # 0
  printf '#X obj 10 40 t b b b;\n'                               # 1
  printf '#X msg 10 70 open -bytes 4 %s \\, start;\n' "$1"      # 2
  printf '#X msg 120 70 \\; pd dsp 1;\n'                        # 3
  printf '#X obj 230 70 delay %d;\n' $((seconds * 1000))         # 4
  printf '#X obj 230 100 t b b;\n'                               # 5
  printf '#X msg 230 130 stop;\n'                                # 6
  printf '#X msg 300 130 \\; pd quit;\n'                        # 7
  printf '#X obj 10 160 writesf~ 1;\n'                           # 8
  printf '#X connect 0 0 1 0;\n#X connect 1 2 2 0;\n#X connect 1 1 3 0;\n#X connect 1 0 4 0;\n'
  printf '#X connect 2 0 8 0;\n#X connect 4 0 5 0;\n#X connect 5 1 6 0;\n#X connect 5 0 7 0;\n#X connect 6 0 8 0;\n'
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

# Four renders taking turns, $runs rounds, so that a machine shared with other work treats them
# alike: Dorvel's layouts $work/patch.dorvel and $work/empty.dorvel into dorvel-patch.wav and
# dorvel-empty.wav, Pd's $work/patch.pd and $work/empty.pd. Sets the best times dorvel_patch,
# dorvel_empty, pd_patch and pd_empty. With "host", two more in the same turns: the layouts
# $work/host-patch.dorvel and $work/host-empty.dorvel fed $work/host-input.wav as the host's input,
# best times host_patch and host_empty.
#   render_in_turns [host]
render_in_turns() {
  dorvel_patch="" dorvel_empty="" pd_patch="" pd_empty="" host_patch="" host_empty=""
  local r fed=${1:-}
  for ((r = 0; r < runs; ++r)); do
    time_of dorvel "$work/patch.dorvel" "$work/dorvel-patch.wav"
    dorvel_patch=$(better "$dorvel_patch" "$took")
    time_of puredata "$work/patch.pd"
    pd_patch=$(better "$pd_patch" "$took")
    if [ "$fed" = host ]; then
      time_of dorvel "$work/host-patch.dorvel" "$work/host-patch.wav" "$work/host-input.wav"
      host_patch=$(better "$host_patch" "$took")
    fi
    time_of dorvel "$work/empty.dorvel" "$work/dorvel-empty.wav"
    dorvel_empty=$(better "$dorvel_empty" "$took")
    time_of puredata "$work/empty.pd"
    pd_empty=$(better "$pd_empty" "$took")
    if [ "$fed" = host ]; then
      time_of dorvel "$work/host-empty.dorvel" "$work/host-empty.wav" "$work/host-input.wav"
      host_empty=$(better "$host_empty" "$took")
    fi
  done
  check_length "$work/dorvel-patch.wav"
  check_length "$work/dorvel-empty.wav"
  if [ "$fed" = host ]; then
    check_length "$work/host-patch.wav"
    check_length "$work/host-empty.wav"
  fi
}

# Prints the four best times and the ratio of the patches' own costs, per UNIT per block.
# Dorvel's times are dorvel_patch and dorvel_empty unless PATCH and EMPTY are given.
#   report_costs COUNT UNIT WHAT [PATCH EMPTY]    (WHAT names the part the two patches differ by)
report_costs() {
  local count=$1 unit=$2 what=$3 patch=${4:-$dorvel_patch} empty=${5:-$dorvel_empty}
  printf 'Dorvel with the %s:    %8.3f s\n' "$what" "$patch"
  printf 'Dorvel without the %s: %8.3f s\n' "$what" "$empty"
  printf 'Pd with the %s:        %8.3f s\n' "$what" "$pd_patch"
  printf 'Pd without the %s:     %8.3f s\n' "$what" "$pd_empty"
  awk -v dc="$patch" -v de="$empty" -v pc="$pd_patch" -v pe="$pd_empty" -v n="$count" \
      -v unit="$unit" -v what="$what" -v seconds="$seconds" 'BEGIN {
    d = dc - de; p = pc - pe
    blocks = seconds * 44100 / 64
    printf "%s cost: Dorvel %.3f s (%.1f ns per %s per block), Pd %.3f s (%.1f ns)\n", what, d, d / n / blocks * 1e9, unit, p, p / n / blocks * 1e9
    if (p > 0) printf "own cost of the %s, Dorvel / Pd: %.2f\n", what, d / p
    else printf "Pd shows no cost for the %s: no ratio\n", what
  }'
}
