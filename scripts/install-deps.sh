#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: prints nothing and changes nothing when all is installed.
set -euo pipefail
usage="usage: scripts/install-deps.sh
Installs the Debian packages the build, the tests and the tools need (apt-get, with sudo when not root);
nothing when all are installed. It takes no arguments."
case "${1:-}" in
  "") ;;
  -h|--help) echo "$usage"; exit 0 ;;
  *) echo "scripts/install-deps.sh: unknown argument $1" >&2; echo "$usage" >&2; exit 2 ;;
esac

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libwxgtk3.2-dev libwxgtk-gl3.2-1 libgtk-3-dev
  # the heartbeat attaches to the host's GLib main loop (headers only: the host's own GLib is called)
  libglib2.0-dev
  libtinyxml-dev zlib1g-dev libcurl4-openssl-dev
  libfreetype-dev libftgl-dev libpng-dev libjpeg-dev
  libspeexdsp-dev libsndfile1-dev libfftw3-dev libmuparser-dev
  # the spectral end-to-end test makes its bin-centre sine with sox
  sox
  # the MIDI file tests build their files with csvmidi and read the writer's back with midicsv
  midicsv
  # the layout tests read the writer's texts back with another XML reader, xmllint
  libxml2-utils
  libasound2-dev libevdev-dev libglm-dev libespeak-ng-dev espeak-ng-data
  # the MIDI device tests drive the sequencer with aseqdump, aconnect and aplaymidi where it exists
  alsa-utils
  libfontconfig-dev fontconfig fonts-dejavu-core
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev libxtst-dev
  # the editor tests host the editor in a GTK 2 and in a GTK 4 process, where it must stay away
  libgtk2.0-0 libgtk-4-1
  xvfb xauth xdotool
  # the canvas's GL test logs the renderer with glxinfo -B
  mesa-utils
  # the canvas frame benchmark draws with a headless GL context (EGL, surfaceless)
  libegl-dev
  # the fuzz build (scripts/fuzz.sh): clang and its libFuzzer runtime
  clang libclang-rt-14-dev
  # a real host's VST2 scanner, which the plug-in tests run over every build
  ardour
  # more of the hosts Linux users have: the tests scan the install folder with Audacity, MusE and
  # Qtractor's scanner as each does it, and drive Audacity's and MusE's editors under Xvfb
  audacity muse qtractor
  # the hosts' GUI tests give each host a window manager, screenshots of its windows, and Qtractor
  # and MusE a JACK server on its dummy driver (jack_lsp tells when it is up)
  openbox imagemagick jackd2
  # the patching environment bench/pd_side_by_side.sh renders the same chain with
  puredata-core
  # real VST2 plug-ins the hosting tests scan, create and run
  dpf-plugins-vst lsp-plugins-vst
  # bench/plugin_load.sh reads each run's peak memory with GNU time
  time
  # the OSC tests talk to our server and client with oscsend and oscdump
  liblo-tools
  # the group catalog tests fetch from a local HTTP server written in Python
  python3
  # the skin installation tests pack their skin archives with Info-ZIP
  zip
  # bench_osc measures our packet code against liblo's own serialise and deserialise
  liblo-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
