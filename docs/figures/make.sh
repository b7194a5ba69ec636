#!/bin/sh
# Makes docs/figures.png, the README's screenshot of figures, clocks, wells
# and the colour picker: runs the headless program (built with "make build")
# over the script in a temporary directory and keeps the snapshot.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$root/docs/figures/Tavlin.Text" "$tmp/"
(cd "$tmp" && "$root/build/headless/tavlin" < "$root/docs/figures/script" > /dev/null)
cp "$tmp/figures.png" "$root/docs/figures.png"
cp "$tmp/picker.png" "${1:-$tmp}/picker.png" 2>/dev/null || true
