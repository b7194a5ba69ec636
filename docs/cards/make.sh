#!/bin/sh
# Makes docs/cards.png, the README's screenshot of the three card games dealt,
# a pile dragged in Spider and a column selected in Freecell, from the script
# in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless cards
cp "$tmp/cards.png" "$root/docs/cards.png"
