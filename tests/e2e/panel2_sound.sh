#!/usr/bin/env bash
# A quick preset and the test strike, with the sound captured by the disk
# driver; driven as a user would with xdotool on an X display of its
# own; each case ends with 記住目前狀態 and a look at 設定.ini.
# ctest: run alone
set -euo pipefail
prog=${1:?usage: panel2_sound.sh path/to/miravel}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/own_display.bash"
python3 "$here/panel2_ui.py" "$prog" sound
