#!/usr/bin/env bash
# Flying characters in screenshot mode: the same --fly option gives the same
# picture byte for byte, and the characters change the picture.
set -euo pipefail
shot_options=(--seed 1 --size 640x360 --p 0.4)
source "$(dirname "$0")/shots.bash"

shoot a.png --fly 1,1,40,1,2
shoot b.png --fly 1,1,40,1,2
shoot plain.png
cmp -s a.png b.png || fail "two runs of --fly 1,1,40,1,2 gave different pictures"
cmp -s a.png plain.png && fail "--fly 1,1,40,1,2 left the picture unchanged"
exit 0
