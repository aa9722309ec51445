#!/usr/bin/env bash
# The breathing practice as a user meets it: the orb screen in screenshots
# (sizes, places, colours, labels, controls), then a practice run from the
# command line with its sound captured: the finishing bowl 5 s in and nothing
# else struck, Space pausing, the controls hiding at rest, 再一次 and Esc.
# Runs on an X display of its own.
set -euo pipefail
prog=${1:?usage: breath.sh path/to/miravel}
here=$(cd "$(dirname "$0")" && pwd)
# -r: no auto-repeat; a key is held for each press (drive.py), and on a slow
# machine a held key must not repeat.
exec xvfb-run -a -s "-screen 0 1376x768x24 -nolisten tcp -noreset -r" python3 "$here/breath.py" "$prog"
