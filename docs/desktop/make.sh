#!/bin/sh
# Makes docs/desktop.png, the README's screenshot of a desktop with document
# gadgets: runs the headless program (built with "make build") over the
# script in a temporary directory and keeps the snapshot.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$root/docs/desktop/Tavlin.Text" "$tmp/"
# The system's texts end their lines with CR.
for t in Desk.Tool Notes.Text; do tr '\n' '\r' < "$root/docs/desktop/$t" > "$tmp/$t"; done
(cd "$tmp" && "$root/build/headless/tavlin" < "$root/docs/desktop/script" > /dev/null)
cp "$tmp/desktop.png" "$root/docs/desktop.png"
