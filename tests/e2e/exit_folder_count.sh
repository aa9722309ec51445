#!/usr/bin/env bash
# The panel's picture count of the folder 終點風光 beside the program counts
# only picture files that can be read: a dangling link and a folder named like
# a picture are left out, so such a folder shows the same row as one holding
# its one real picture, and a second real picture changes the row.
set -euo pipefail
shot_options=(--seed 1 --size 1100x300 --panel --tab 0)
source "$(dirname "$0")/shots.bash"

mkdir app
cp "$bin" app/miravel
bin="$tmp/app/miravel"
folder="app/終點風光"
mkdir "$folder"
printf 'x' >"$folder/b.png"
shoot one.png

ln -s gone.jpg "$folder/a.jpg"
mkdir "$folder/d.jpg"
shoot odd.png
cmp -s one.png odd.png || fail "a dangling a.jpg and a folder d.jpg change the count of one picture"

printf 'x' >"$folder/c.png"
shoot two.png
cmp -s one.png two.png && fail "a second picture leaves the count unchanged"
exit 0
