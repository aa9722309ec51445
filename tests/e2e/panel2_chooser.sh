#!/usr/bin/env bash
# The tunnel tab, the exit picture's chooser and folder, and the chooser
# on its own, driven as a user would with xdotool on an X display of its
# own; each case ends with 記住目前狀態 and a look at 設定.ini.
# ctest: run alone
set -euo pipefail
prog=${1:?usage: panel2_chooser.sh path/to/miravel}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/own_display.bash"
python3 "$here/panel2_ui.py" "$prog" chooser
