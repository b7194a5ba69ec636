#!/bin/sh
# Makes docs/outlines.png, the README's screenshot of a folded text, from the
# script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless outlines Doc.Text
cp "$tmp/outlines.png" "$root/docs/outlines.png"
