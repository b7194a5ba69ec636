#!/bin/sh
# Makes docs/outlines.png, the README's screenshot of a folded text: runs the
# headless program (built with "make build") over the script in a temporary
# directory, where the text is written with the CR line ends of the system's
# texts, and keeps the snapshot.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$root/docs/outlines/Tavlin.Text" "$tmp/"
tr '\n' '\r' < "$root/docs/outlines/Doc.Text" > "$tmp/Doc.Text"
(cd "$tmp" && "$root/build/headless/tavlin" < "$root/docs/outlines/script" > /dev/null)
cp "$tmp/outlines.png" "$root/docs/outlines.png"
