#!/bin/sh
# Makes docs/painttools.png, the README's screenshot of the tool panel beside a
# picture painted with its tools and of the font editor's panel with a
# character opened, from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless painttools
cp "$tmp/painttools.png" "$root/docs/painttools.png"
