#!/usr/bin/env bash
# Keyboard and pointer as a user meets them: Space starts the journey and the
# title fades, F11 and Esc enter and leave fullscreen (back to the windowed
# size), Esc twice goes back to the start, and the pointer hides after 3 s
# without activity. Runs on an X display of its own, driven through XTest.
set -euo pipefail
prog=${1:?usage: keys.sh path/to/miravel}
here=$(cd "$(dirname "$0")" && pwd)
# -r: no auto-repeat; a key is held for each press (drive.py), and on a slow
# machine a held key must not repeat.
exec xvfb-run -a -s "-screen 0 1376x768x24 -nolisten tcp -noreset -r" python3 "$here/keys.py" "$prog"
