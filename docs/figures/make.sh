#!/bin/sh
# Makes docs/figures.png, the README's screenshot of figures, clocks, wells
# and the colour picker, from the script in this directory; the snapshot of
# the picker alone goes into the directory given, if any.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless figures
cp "$tmp/figures.png" "$root/docs/figures.png"
cp "$tmp/picker.png" "${1:-$tmp}/picker.png" 2>/dev/null || true
