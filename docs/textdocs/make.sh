#!/bin/sh
# Makes docs/textdoc.png and docs/popup.png, the README's screenshots of a
# text document being edited and of its popup menu held open: runs the
# headless program (built with "make build") over the script in a temporary
# directory and keeps the snapshots.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$root/docs/textdocs/Tavlin.Text" "$tmp/"
# The system's texts end their lines with CR.
tr '\n' '\r' < "$root/docs/textdocs/Notes.Text" > "$tmp/Notes.Text"
(cd "$tmp" && "$root/build/headless/tavlin" < "$root/docs/textdocs/script" > /dev/null)
cp "$tmp/textdoc.png" "$root/docs/textdoc.png"
cp "$tmp/popup.png" "$root/docs/popup.png"
