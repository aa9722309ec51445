#!/usr/bin/env bash
# --initest beside the program: creates 設定.ini in its exact form, leaves it
# byte for byte alone on a second run, and fails (exit 1) without losing
# anything when the file cannot be written.
set -u
exe=$1
work=$(mktemp -d)
trap 'umount "$work/ro" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/app"
cp "$exe" "$work/app/miravel"
ini="$work/app/設定.ini"

"$work/app/miravel" --initest || fail "first run exit $?"
[ -f "$ini" ] || fail "no settings file"
python3 - "$ini" <<'PY' || fail "unexpected content"
import re, sys, time
data = open(sys.argv[1], 'rb').read()
m = re.fullmatch(rb'\[\xe9\x80\x9a\xe9\x81\x93\]\r\nseconds=123\r\nseed=42\r\n\r\n'
                 rb'\[\xe7\x8b\x80\xe6\x85\x8b (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\]\r\n'
                 rb'\xe9\x80\x9a\xe9\x81\x93\.seconds=123\r\n\xe9\x80\x9a\xe9\x81\x93\.seed=42\r\n', data)
if not m:
    print(repr(data)); sys.exit(1)
# The state is named after the local time of the run.
stamp = time.mktime(time.strptime(m.group(1).decode(), '%Y-%m-%d %H:%M:%S'))
if abs(time.time() - stamp) > 120:
    print('stamp', m.group(1)); sys.exit(1)
PY
cp "$ini" "$work/first"
sleep 1
"$work/app/miravel" --initest || fail "second run exit $?"
cmp -s "$ini" "$work/first" || fail "second run changed the file"
[ "$(ls -A "$work/app" | wc -l)" -eq 2 ] || fail "stray files: $(ls -A "$work/app")"

# 設定.ini is a folder: exit 1, the folder and its content stay.
mkdir "$work/dir"
cp "$exe" "$work/dir/miravel"
mkdir "$work/dir/設定.ini"
echo keep > "$work/dir/設定.ini/inner"
"$work/dir/miravel" --initest && fail "folder in place of the file gave exit 0"
[ "$(cat "$work/dir/設定.ini/inner")" = keep ] || fail "folder content lost"

# A folder that cannot be written. Root ignores permission bits, so the
# folder is made read-only through a read-only bind mount when that is
# possible; otherwise (not root) its permission bits do it.
mkdir "$work/ro"
cp "$exe" "$work/ro/miravel"
printf '[通道]\nseconds=5\n' > "$work/ro/設定.ini"
cp "$work/ro/設定.ini" "$work/ro-before"
if [ "$(id -u)" -ne 0 ]; then
  chmod a-w "$work/ro"
  "$work/ro/miravel" --initest && fail "read-only folder gave exit 0"
  chmod u+w "$work/ro"
elif unshare -m true 2>/dev/null; then
  unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$1/miravel" --initest' sh "$work/ro"
  rc=$?
  [ $rc -eq 1 ] || fail "read-only folder gave exit $rc"
else
  echo "note: read-only folder case not tried (root without mount namespaces)"
fi
cmp -s "$work/ro/設定.ini" "$work/ro-before" || fail "read-only case changed the file"
echo "initest e2e passed"
