#!/bin/sh
# Makes docs/desktop.png, the README's screenshot of a desktop with document
# gadgets, from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless desktop Desk.Tool Notes.Text
cp "$tmp/desktop.png" "$root/docs/desktop.png"
