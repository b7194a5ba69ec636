#!/bin/sh
# Makes docs/textdoc.png and docs/popup.png, the README's screenshots of a
# text document being edited and of its popup menu held open, from the
# script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless textdocs Notes.Text
cp "$tmp/textdoc.png" "$root/docs/textdoc.png"
cp "$tmp/popup.png" "$root/docs/popup.png"
