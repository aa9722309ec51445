#!/usr/bin/env bash
# The control panel as a new user meets it, with the program alone in a fresh
# folder: the panel hides after 3 s of rest, comes back, and P keeps it;
# 記住目前狀態 writes the complete settings file (and the same bytes again);
# the history popup applies and deletes states, and a click on the button
# while its popup is open remembers; the channel field's typed texts; 1分;
# 回到預設配置; a read-only folder warns and leaves the file alone, and so does
# a remember with a picture path that is not UTF-8; a screenshot
# with the panel does not depend on where the pointer rests.
set -euo pipefail
exe=$(readlink -f "$1")
if [ -z "${MIRAVEL_OWN_DISPLAY:-}" ]; then
  # -r: no auto-repeat; a key is held for each press (drive.py), and on a slow
  # machine a held key must not repeat.
  exec env MIRAVEL_OWN_DISPLAY=1 xvfb-run -a -s "-screen 0 1376x768x24 -nolisten tcp -noreset -r" bash "$0" "$exe"
fi
export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/drive.bash"

work=$(mktemp -d)
pid=
fail=0
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A check waits for its condition: a loaded machine draws slowly.
check() { wait_until "$LIMIT" "$2" || { echo "FAIL: $1"; fail=1; }; }
# The same for a step, which is done once more when its effect did not come.
check_step() { local name=$1; step "$@" || { echo "FAIL: $name"; fail=1; }; }

start() {  # folder, options...
  local dir=$1; shift
  mkdir -p "$dir"
  cp "$exe" "$dir/miravel"
  (cd "$dir" && exec ./miravel "$@" >/dev/null 2>&1) &
  pid=$!
  first_frame "$pid" || { echo "FAIL: no window drawn"; exit 1; }
  wake
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=; }

wake() { point_at 600 400; point_at 610 420; }

# A grab can take seconds on a loaded machine: the pointer keeps moving
# meanwhile so the panel does not hide for lack of activity.
grab() {
  (while :; do xdotool mousemove_relative 1 0; sleep 0.3; xdotool mousemove_relative -- -1 0; sleep 0.3; done) &
  local jiggle=$!
  ffmpeg -loglevel error -y -f x11grab -video_size 1376x768 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 -
  kill $jiggle; wait $jiggle 2>/dev/null || true
}
# The same while resting: for checking that the panel hid.
grab_still() { ffmpeg -loglevel error -y -f x11grab -video_size 1376x768 -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 -; }
# Text pixels of one colour (r g b) drawn over the panel's dark fill
# (antialiased edges included: blends of the colour with the fill, with a
# pixel of the fill itself near them on the row) above the
# title lines: "count xmin ymin ymax" of the lowest line of such text (ymin
# within 14 rows of the lowest pixel), or "0".
find_text() {
  ${GRAB:-grab} | python3 -c '
import sys
c = [int(v) for v in sys.argv[1:4]]; bg = (10, 11, 17); W = 1376
d = sys.stdin.buffer.read()
dc = [c[k] - bg[k] for k in range(3)]; n2 = sum(v * v for v in dc)
lead = max(range(3), key=lambda k: dc[k]); low_lead = bg[lead] + 0.45 * dc[lead]
hits = []
for y in range(18, 540):
    row = d[y * W * 3:(y + 1) * W * 3]
    lead_row = row[lead::3]
    if max(lead_row) < low_lead: continue
    dark = [abs(row[x * 3] - 10) <= 3 and abs(row[x * 3 + 1] - 11) <= 3 and abs(row[x * 3 + 2] - 17) <= 3
            for x in range(W)]
    for x in [i for i, v in enumerate(lead_row) if v >= low_lead]:
        p = row[x * 3:x * 3 + 3]
        t = sum((p[k] - bg[k]) * dc[k] for k in range(3)) / n2
        if t < 0.45 or max(abs(p[k] - (bg[k] + t * dc[k])) for k in range(3)) >= 8: continue
        if any(dark[max(0, x - 6):x + 7]): hits.append((x, y))
if not hits: print(0); sys.exit()
low = max(y for _, y in hits)
line = [(x, y) for x, y in hits if y > low - 14]
print(len(hits), min(x for x, _ in line), min(y for _, y in line), low)' "$@"
}
# The footer, found by its time label (the lowest text in the title colour):
# "x y" of the label's left end and centre line, or "none".
footer() {
  local n x y0 y1
  read -r n x y0 y1 < <(find_text 235 215 170)
  if [ "$n" = 0 ]; then echo none; else echo "$x $(((y0 + y1) / 2))"; fi
}
# Sets fx fy to the footer's time label, or ends the test.
locate() {
  local where=none
  wait_until "$LIMIT" 'wake; where=$(footer); [ "$where" != none ]' || { echo "FAIL: panel not shown"; exit 1; }
  read -r fx fy <<< "$where"
}
# After 3 s of rest the next frames show the panel hidden, unless it is pinned.
rest() { sleep 4; frames 2; }
# 記住目前狀態: its effect is a file written anew.
file_id() { stat -c '%i %.9Y' "$ini" 2>/dev/null || echo none; }
remember() {
  local before
  before=$(file_id)
  check_step "記住目前狀態 writes 設定.ini" '[ "$(file_id)" != "$before" ]' click $remember_x $fy
}

ini=
key() { tr -d '\r' < "$ini" | awk -v s="[$1]" -v k="$2" '/^\[/{in_s = ($0 == s)} in_s && index($0, k "=") == 1 {print substr($0, length(k) + 2); exit}'; }
states() { grep -c '^\[狀態 ' "$ini" || true; }

# ---- a first start ------------------------------------------------------------------
dir=$work/fresh
ini=$dir/設定.ini
start "$dir" --seed 123456
locate
remember_x=$((fx + 245)) channel_x=$((fx + 155)) defaults_x=$((fx + 322))

# The panel hides after 3 s of rest (the pointer away from it), a movement
# brings it back, and P keeps it. Checked first, while the dark 星雲 is behind
# the panel: the footer's colour test needs the panel's dark fill.
point_at 300 600
check "panel hidden after 3 s of rest" '[ "$(GRAB=grab_still footer)" = none ]'
wake
check "a movement brings it back" '[ "$(footer)" != none ]'
check_step "P keeps it" 'rest; [ "$(GRAB=grab_still footer)" != none ]' hold_key p
# Unpinned again: the remembered states below keep pin=0.
unpin() { hold_key p; point_at 300 600; }
check_step "P again lets it hide" 'rest; [ "$(GRAB=grab_still footer)" = none ]' unpin
locate

# Remember on a missing file: 147 CRLF lines, no byte-order mark, then 已記住.
remember
check "remember created the file" '[ -f "$ini" ]'
check "147 lines" '[ "$(wc -l < "$ini")" = 147 ]'
check "every line ends in CRLF" '[ "$(grep -c $'"'"'\r$'"'"' "$ini")" = 147 ]'
check "no byte-order mark" '[ "$(head -c 3 "$ini" | od -An -tx1 | tr -d " ")" != efbbbf ]'
check "sections in order" '[ "$(grep "^\[" "$ini" | tr -d "\r" | head -9 | tr "\n" " ")" = "[通道] [背景音樂] [背景音效] [沿途風光] [出口風光] [音波] [呼吸練習] [宇宙背景] [扶乩飛字] " ]'
check "seed kept" '[ "$(key 通道 seed)" = 123456 ]'
first=$(md5sum < "$ini")
default_sections=$(tr -d '\r' < "$ini" | sed '/^\[狀態 /,$d')
remember
check "the same bytes again" '[ "$(md5sum < "$ini")" = "$first" ]'

# The history popup opens with the press's release; it is drawn a frame later.
popup() { click $remember_x $fy 3; frames 2; }
# The popup lists the state; S, then its row, brings 星雲 back.
apply_state() { hold_key s; frames 1; popup; click $((remember_x - 10)) $((fy + 38)); frames 1; remember; }
check_step "applied state brought 星雲 back" '[ "$(key 通道 style)" = 星雲 ]' apply_state

# A primary click on the button while its popup is open remembers.
remember_beside() { hold_key s; frames 1; popup; remember; }
check_step "click beside the open popup remembered 水墨" '[ "$(key 通道 style)" = 水墨 ] && [ "$(states)" = 2 ]' \
  remember_beside

# 刪除 on the older row drops it from the file at once.
delete_older() { popup; click $((remember_x + 222)) $((fy + 64)); }
check_step "刪除 dropped the state" '[ "$(states)" = 1 ] && grep -q "^style=水墨" "$ini"' delete_older
click 200 600  # closes the popup

# The channel field: typed texts by the whole-number rule.
# Ctrl and a click make the field a text field (its text selected), typing
# replaces the text, and Enter takes it. Ctrl and Enter are read as held
# keys, which a frame sees only when it starts while they are down: on a
# slow machine they stay down for two frames.
type_seed() {
  point_at $channel_x $fy
  xdotool keydown ctrl sleep "$HOLD"
  frames 2
  hold_button
  frames 2
  xdotool keyup ctrl
  frames 2
  type_text "$1"
  xdotool keydown Return sleep "$HOLD"
  frames 2
  xdotool keyup Return
  frames 1
  remember
}
typed() {
  want=$2
  check_step "typed [$1] gives $2" '[ "$(key 通道 seed)" = "$want" ]' type_seed "$1"
}
typed "+42" 42
typed "5000000" 999999
typed "-1" 999999
typed "12abc" 999999

# 1分 of the journey row (the first row under the tab bar) sets 60 s.
one_minute() { click $((fx + 174)) 68; frames 1; remember; }
check_step "1分 gives 60 s" '[ "$(key 通道 seconds)" = 60 ]' one_minute
stop

# ---- 回到預設配置 after --style 3 --scene --cosmos 5, ↑ and P -----------------------------------
dir=$work/defaults
ini=$dir/設定.ini
start "$dir" --seed 123456 --style 3 --scene --cosmos 5
# The footer is where it was above (its colour test needs the dark fill that
# the cosmic background does not give): the woken panel is drawn a frame on.
frames 2
hold_key Up
hold_key p
defaults() { click $defaults_x $fy; frames 1; remember; }
check_step "defaults: every key at its default, the seed kept" \
  '[ "$(tr -d "\r" < "$ini" | sed "/^\[狀態 /,\$d")" = "$default_sections" ]' defaults
stop

# ---- a read-only folder (the panel's layout is the same as above) ---------------
# The superuser writes anywhere: the program then runs as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  cp "${XAUTHORITY:-$HOME/.Xauthority}" "$work/xauth" 2>/dev/null && chmod 644 "$work/xauth"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env XAUTHORITY="$work/xauth" HOME="$work")
fi
dir=$work/readonly
ini=$dir/設定.ini
mkdir -p "$dir"
# A state whose row reads like the one above, so its 刪除 sits at the same place.
printf '[通道]\r\nseed=7\r\n[狀態 2025-12-15 23:07:15]\r\n通道.style=星雲\r\n通道.spin=右旋\r\n通道.seconds=300\r\n通道.seed=123456\r\n' > "$ini"
cp "$exe" "$dir/miravel"
chmod 755 "$dir/miravel"
chmod a-w "$dir" "$ini"
before=$(md5sum < "$ini")
(cd "$dir" && exec "${as_user[@]}" ./miravel >/dev/null 2>&1) &
pid=$!
first_frame "$pid" || { echo "FAIL: read-only: no window drawn"; exit 1; }
locate
# The delete first, while the popup holds only the state above; a remember
# would add a row of its own. A popup left open is closed before it is
# opened again.
delete_in_popup() { click 200 600; frames 1; popup; click $((remember_x + 222)) $((fy + 38)); }
# The warning shows for 6 s: it is looked for in the footer's row alone, a
# grab quick enough for a loaded machine.
warned() { [ "$(python3 "$here/drive.py" count 255 170 150 "$fx" $((fy - 12)) $((1376 - fx)) 24)" -gt 20 ]; }
check_step "read-only: delete warns" warned delete_in_popup
# The delete's warning has to go first, or it would stand in for the remember's.
check "read-only: the warning goes after a while" '! warned'
check_step "read-only: remember warns" warned click $remember_x $fy
check "read-only: the file unchanged" '[ "$(md5sum < "$ini")" = "$before" ]'
check "read-only: no stray file" '[ "$(ls -A "$dir" | sort | tr "\n" " ")" = "miravel 設定.ini " ]'
stop

# ---- a picture path that is not UTF-8 -------------------------------------------------------
# Used for the run, but a remember that cannot write every value writes
# nothing: the warning, and the file as it was.
dir=$work/latin1
ini=$dir/設定.ini
mkdir -p "$dir"
printf '[通道]\r\nseconds=300\r\nseed=7\r\n\r\n[背景音樂]\r\nenabled=0\r\nvolume=40\r\n' > "$ini"
before=$(md5sum < "$ini")
start "$dir" --exitpic "$dir/caf$(printf '\351').png"
locate
check_step "not UTF-8: remember warns" warned click $remember_x $fy
check "not UTF-8: the file unchanged" '[ "$(md5sum < "$ini")" = "$before" ]'
check "not UTF-8: no stray file" '[ "$(ls -A "$dir" | sort | tr "\n" " ")" = "miravel 設定.ini " ]'
stop

# ---- a screenshot does not depend on the pointer ------------------------------------------
for where in away over; do
  if [ $where = over ]; then xdotool mousemove 620 96; else xdotool mousemove 5 760; fi
  (cd "$work" && "$exe" --seed 123456 --shot "$work/$where.png" --panel --tab 0 >/dev/null 2>&1) || true
done
check "screenshot written" '[ -s "$work/away.png" ]'
check "a pointer resting on the panel changes no byte" 'cmp -s "$work/away.png" "$work/over.png"'

exit $fail
