#!/bin/sh
# Makes docs/games.png, the README's screenshot of the box-pushing game on its
# second level with its high-score table and of the tile game with its top
# tile selected, from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless games
cp "$tmp/games.png" "$root/docs/games.png"
