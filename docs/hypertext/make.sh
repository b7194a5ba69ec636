#!/bin/sh
# Makes docs/hyperlinks.png and docs/linkindex.png, the README's screenshots
# of a text with a visited and an unvisited link and of its index of links,
# from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless hypertext Notes.Text Second.Text Third.Text
cp "$tmp/hyperlinks.png" "$root/docs/hyperlinks.png"
cp "$tmp/linkindex.png" "$root/docs/linkindex.png"
