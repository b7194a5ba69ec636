#!/bin/sh
# Makes docs/finder.png, the README's screenshot of a desktop's finder, from
# the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless finder Desk.Tool Notes.Text
cp "$tmp/finder.png" "$root/docs/finder.png"
