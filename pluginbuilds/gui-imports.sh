#!/bin/sh
# Writes what a build hands its GUI object: the symbols the GUI library takes from the headless
# library, as a linker script that makes every build link them in (gui-imports.ld) and as each
# build's version script (NAME.map), which exports them with the entry points in a version node
# of the build's own (DORVEL_ID), so the GUI object's references can bind to that build only.
#   gui-imports.sh NM GUI-LIBRARY HEADLESS-LIBRARY OUTPUT-FOLDER NAME:ID...
set -eu
nm=$1 gui=$2 headless=$3 out=$4
shift 4
"$nm" -u "$gui" | awk '$1 == "U" {print $2}' | sort -u >"$out/gui-undefined.txt"
"$nm" --defined-only "$headless" | awk 'NF == 3 && $2 ~ /^[A-TV-Zu]$/ {print $3}' | sort -u >"$out/headless-defined.txt"
comm -12 "$out/gui-undefined.txt" "$out/headless-defined.txt" >"$out/gui-imports.txt"
{
  echo "EXTERN("
  sed 's/^/  /' "$out/gui-imports.txt"
  echo ")"
} >"$out/gui-imports.ld.new"
mv "$out/gui-imports.ld.new" "$out/gui-imports.ld"
for build in "$@"; do
  name=${build%%:*} id=${build#*:}
  {
    echo "DORVEL_$id {"
    echo "  global:"
    echo "    VSTPluginMain;"
    echo "    main_macho;"
    echo "    main;"
    sed 's/^\(.*\)$/    \1;/' "$out/gui-imports.txt"
    echo "  local:"
    echo "    *;"
    echo "};"
  } >"$out/$name.map.new"
  mv "$out/$name.map.new" "$out/$name.map"
done
