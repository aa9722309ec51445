#!/usr/bin/env bash
# The window follows a pointer moved by another X client: the GUI test that
# moves the display's pointer, run on a display of its own.
set -euo pipefail
prog=${1:?usage: pointer.sh path/to/miravel}
here=$(cd "$(dirname "$0")" && pwd)
tests="$(dirname "$prog")/miravel_gui_tests"
[ -x "$tests" ] || { echo "FAIL: no $tests"; exit 1; }
. "$here/own_display.bash"
out=$(MIRAVEL_PRIVATE_DISPLAY=1 LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy \
  "$tests" --gtest_filter='Pointer.*' 2>&1) || { echo "$out"; echo "FAIL: the pointer test failed"; exit 1; }
# A skipped test also exits 0: the test must have run and passed.
grep -q '^\[       OK \] Pointer\.AWarpedPointerIsSeenWhereItWent' <<<"$out" || { echo "$out"; echo "FAIL: the pointer test did not run"; exit 1; }
