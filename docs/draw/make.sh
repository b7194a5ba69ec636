#!/bin/sh
# Makes docs/draw.png, the README's screenshot of a drawing in the graphics
# editor, and docs/draw-page.png, its printed page as Ghostscript renders it,
# from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
cp "$root/docs/draw/Draw.Menu.Text" "$tmp/"
run_headless draw Draw.Tool
cp "$tmp/draw.png" "$root/docs/draw.png"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r60 -sOutputFile="$root/docs/draw-page.png" "$tmp/Plan.ps"
