#!/usr/bin/env bash
# The file chooser's helper, with its dialog open, ends within 3 s of the
# program that started it, and leaves nothing in the temporary folder:
# whether that program exits, is killed or crashes, and also when it was started
# with SIGTERM, SIGINT and SIGHUP ignored (the helper then keeps them
# ignored, so the death signal cannot end it).
# ctest: run alone
set -euo pipefail
prog=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
xpid=
parent=
helper=
cleanup() {
  [ -z "$parent" ] || kill -KILL "$parent" 2>/dev/null || true
  [ -z "$helper" ] || kill -KILL "$helper" 2>/dev/null || true
  [ -z "$xpid" ] || kill -KILL "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
cd "$work"
script=chooser_parent.sh
source "$here/endings.bash"
start_x
ulimit -c 0  # the crash below leaves no core file

# Whether process $1 has ended: gone, or a zombie its new parent has not
# reaped yet.
ended() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null || true)
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# Whether process $1 ignores every signal named in $2 (its SigIgn mask).
ignores() {
  local mask sig
  mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$1/status")
  for sig in $2; do
    [ $((0x$mask >> ($(kill -l "$sig") - 1) & 1)) -eq 1 ] || return 1
  done
}

# ignored: the signals the parent ignores ("" for none); how: exit, or the
# signal that kills it (SEGV: a crash).
cases=(
  "TERM INT HUP|exit"
  "TERM INT HUP|KILL"
  "TERM INT HUP|SEGV"
  "TERM|exit"
  "|exit"
  "|KILL"
)
for c in "${cases[@]}"; do
  ignored=${c%%|*}
  how=${c##*|}
  what="parent ignoring '${ignored}', ending by $how"
  rm -f go helper.pid
  mkfifo go
  # The parent starts the helper as the program does (its own pid last),
  # says the helper's pid, and exits once told to.
  bash -c '
    [ -z "$1" ] || trap "" $1
    "$2" --choose-file picture $$ >out.txt 2>err.txt &
    echo $! >helper.pid.new
    mv helper.pid.new helper.pid
    read -r _ <go
  ' parent "$ignored" "$prog" &
  parent=$!
  wait_file helper.pid $parent "$what: the parent's helper"
  helper=$(cat helper.pid)
  wait_dialog "$helper" "$what"
  [ -n "$(ls -A "$TMPDIR")" ] || fail "$what: no private folder while the dialog is open"
  ignores "$helper" "$ignored" || fail "$what: the helper does not keep the parent's ignored signals"

  if [ "$how" = exit ]; then
    echo >go
  else
    kill -"$how" $parent
  fi
  wait_end $parent "$what: the parent"
  parent=
  expected=0
  [ "$how" = exit ] || expected=$((128 + $(kill -l "$how")))
  [ "$status" -eq $expected ] || fail "$what: the parent ended with status $status, expected $expected"
  for _ in $(seq 30); do
    ended "$helper" && break
    sleep 0.1
  done
  ended "$helper" || fail "$what: the helper still runs 3 s after its parent ended"
  helper=
  nothing_left "$what"
done
stop_x
echo "the helper ended with its parent every time"
