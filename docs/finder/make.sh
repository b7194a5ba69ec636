#!/bin/sh
# Makes docs/finder.png, the README's screenshot of a desktop's finder: runs
# the headless program (built with "make build") over the script in a
# temporary directory and keeps the snapshot.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$root/docs/finder/Tavlin.Text" "$tmp/"
# The system's texts end their lines with CR.
for t in Desk.Tool Notes.Text; do tr '\n' '\r' < "$root/docs/finder/$t" > "$tmp/$t"; done
(cd "$tmp" && "$root/build/headless/tavlin" < "$root/docs/finder/script" > /dev/null)
cp "$tmp/finder.png" "$root/docs/finder.png"
