# Sourced by the end-to-end scripts that need an X display nobody else uses:
# starts Xvfb on a number it picks itself, exports DISPLAY, and stops the
# server when the script ends.
# -noreset: by default the server resets when its last client leaves and
# drops whoever connected in the meantime.
# -r: no auto-repeat; a key is held for each press (drive.py), and on a slow
# machine a held key must not repeat.
own_display_fifo=$(mktemp -u)
mkfifo "$own_display_fifo"
Xvfb -displayfd 3 -screen 0 1376x768x24 -nolisten tcp -noreset -r 3>"$own_display_fifo" >/dev/null 2>&1 &
own_display_pid=$!
trap 'kill $own_display_pid 2>/dev/null; rm -f "$own_display_fifo"' EXIT
read -r own_display_number <"$own_display_fifo"
export DISPLAY=:$own_display_number
