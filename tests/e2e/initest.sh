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

# The file holds [通道] with the test's two keys and one state of them.
first_form() {
python3 - "$1" <<'PY'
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
}

"$work/app/miravel" --initest || fail "first run exit $?"
[ -f "$ini" ] || fail "no settings file"
first_form "$ini" || fail "unexpected content"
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

# A link whose target ends in "/" or "/." names a folder: the file before
# the slash is neither read nor replaced, and no file is made for a new name.
mkdir "$work/slash"
cp "$exe" "$work/slash/miravel"
printf '[通道]\nseconds=5\n' > "$work/slash/real.ini"
cp "$work/slash/real.ini" "$work/slash-before"
for target in real.ini/ real.ini/. new.ini/ new.ini/.; do
  ln -sfn "$target" "$work/slash/設定.ini"
  "$work/slash/miravel" --initest
  rc=$?
  [ $rc -eq 1 ] || fail "a link to $target gave exit $rc"
  cmp -s "$work/slash/real.ini" "$work/slash-before" || fail "a link to $target changed real.ini"
  [ "$(ls -A "$work/slash" | wc -l)" -eq 3 ] || fail "a link to $target: stray files: $(ls -A "$work/slash")"
done

# A file system that refuses any change of owner (some FUSE and network
# mounts, user namespaces), or of mode: saving the user's own file changes
# neither, so it works there.
command -v strace >/dev/null || fail "strace is missing (scripts/install-deps installs it)"
mkdir "$work/own"
cp "$exe" "$work/own/miravel"
own="$work/own/設定.ini"
for c in fchown:EOPNOTSUPP:0644 fchown:ENOSYS:0644 fchown:EINVAL:0644 fchmod:EPERM:0600; do
  IFS=: read -r call error mode <<<"$c"
  printf '[通道]\nseconds=5\n' > "$own"
  chmod "$mode" "$own"
  strace -f -qq -o /dev/null -e inject="$call":error="$error" "$work/own/miravel" --initest ||
    fail "$call failing with $error: exit $?"
  first_form "$own" || fail "$call failing with $error: unexpected content"
  [ "$(stat -c %a "$own")" = "${mode#0}" ] || fail "$call failing with $error: mode $(stat -c %a "$own")"
  [ "$(ls -A "$work/own" | wc -l)" -eq 2 ] || fail "$call failing with $error: stray files: $(ls -A "$work/own")"
done

# Root saving another user's file gives the new file that owner. Where the
# file system cannot (fchown refused as not possible there) the save goes on
# without it; a real failure of fchown fails the save and keeps the file.
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$work/theirs"
  cp "$exe" "$work/theirs/miravel"
  theirs="$work/theirs/設定.ini"
  for c in EOPNOTSUPP:0 ENOSYS:0 EINVAL:0 EPERM:0 EIO:1; do
    IFS=: read -r error want <<<"$c"
    printf '[通道]\nseconds=5\n' > "$theirs"
    chown 65534:65534 "$theirs"
    chmod 0640 "$theirs"
    cp -p "$theirs" "$work/theirs-before"
    strace -f -qq -o "$work/trace" -e trace=fchown -e inject=fchown:error="$error" "$work/theirs/miravel" --initest
    rc=$?
    grep -q "fchown(.*$error.*(INJECTED)" "$work/trace" || fail "fchown failing with $error: never called"
    [ $rc -eq "$want" ] || fail "fchown failing with $error: exit $rc"
    if [ "$want" -eq 0 ]; then
      first_form "$theirs" || fail "fchown failing with $error: unexpected content"
      [ "$(stat -c %a "$theirs")" = 640 ] || fail "fchown failing with $error: mode $(stat -c %a "$theirs")"
    else
      cmp -s "$theirs" "$work/theirs-before" || fail "fchown failing with $error: the file changed"
      [ "$(stat -c %u:%g:%a "$theirs")" = 65534:65534:640 ] ||
        fail "fchown failing with $error: owner and mode $(stat -c %u:%g:%a "$theirs")"
    fi
    [ "$(ls -A "$work/theirs" | wc -l)" -eq 2 ] || fail "fchown failing with $error: stray files: $(ls -A "$work/theirs")"
  done
else
  echo "note: another user's file with fchown failing not tried (needs root)"
fi

# In a folder anyone may write and that is sticky (as /tmp), another user
# plants 設定.ini as a link to a file of ours: that file is neither read nor
# replaced, and the save fails. The user's own link there still works.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 1777 "$work/sticky"
  cp "$exe" "$work/sticky/miravel"
  printf '[通道]\nseconds=5\n' > "$work/victim"
  cp "$work/victim" "$work/victim-before"
  ln -s "$work/victim" "$work/sticky/設定.ini"
  chown -h 23451:23451 "$work/sticky/設定.ini"
  "$work/sticky/miravel" --initest
  rc=$?
  [ $rc -eq 1 ] || fail "another user's link gave exit $rc"
  cmp -s "$work/victim" "$work/victim-before" || fail "the file behind another user's link changed"
  [ "$(ls -A "$work/sticky" | wc -l)" -eq 2 ] || fail "stray files: $(ls -A "$work/sticky")"
  [ "$(ls -A "$work" | grep -c '^victim')" -eq 2 ] || fail "stray files beside the linked file: $(ls -A "$work")"

  rm "$work/sticky/設定.ini"
  ln -s "$work/mine.ini" "$work/sticky/設定.ini"
  "$work/sticky/miravel" --initest || fail "the user's own link gave exit $?"
  first_form "$work/mine.ini" || fail "unexpected content through the user's own link"

  # There, another user's 設定.ini that is not UTF-8 and that anyone may
  # write still cannot be replaced: runs of another user fail, and keep no
  # copy of it (they could not remove one again).
  chmod 711 "$work"
  mkdir -m 1777 "$work/sticky-theirs"
  cp "$exe" "$work/sticky-theirs/miravel"
  printf '[通道]\nseconds=\377\n' > "$work/sticky-theirs/設定.ini"
  chown 23451:23451 "$work/sticky-theirs/設定.ini"
  chmod 0666 "$work/sticky-theirs/設定.ini"
  cp "$work/sticky-theirs/設定.ini" "$work/sticky-theirs-before"
  for run in 1 2; do
    setpriv --reuid=23452 --regid=23452 --clear-groups "$work/sticky-theirs/miravel" --initest
    rc=$?
    [ $rc -eq 1 ] || fail "run $run over another user's file in a sticky folder gave exit $rc"
  done
  cmp -s "$work/sticky-theirs/設定.ini" "$work/sticky-theirs-before" || fail "another user's file changed"
  [ "$(ls -A "$work/sticky-theirs" | wc -l)" -eq 2 ] || fail "stray files: $(ls -A "$work/sticky-theirs")"
else
  echo "note: another user's link and file not tried (needs root)"
fi
echo "initest e2e passed"
