#!/bin/sh
# Makes docs/paint.png, the README's screenshot of the tool panel beside a
# picture painted with its tools and of the font editor's panel with a
# character opened, from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless paint
cp "$tmp/paint.png" "$root/docs/paint.png"
