# Shared by the whole-process benchmark scripts (sourced, not run).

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
