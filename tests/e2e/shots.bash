# Sourced by the screenshot-mode scripts after `set -euo pipefail`, with the
# program's path as $1 and the options all of a script's shots share in the
# array shot_options. Sets bin and here (the scripts' folder), moves into a
# temporary folder removed at the end, and gives:
#   fail MESSAGE        reports under the script's name and exits 1
#   run_shot OUT OPT... one screenshot run that must exit 0
#   shoot OUT OPT...    the same, and OUT must have been written
bin="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

fail() { echo "$(basename "$0"): $*" >&2; exit 1; }

run_shot() {
  local out="$1"; shift
  local status=0
  timeout 120 "$bin" --shot "$out" "${shot_options[@]}" "$@" || status=$?
  [ "$status" -eq 0 ] || fail "--shot $out $* exited with $status"
}

shoot() {
  run_shot "$@"
  [ -s "$1" ] || fail "$1 not written"
}
