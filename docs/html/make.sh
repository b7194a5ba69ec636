#!/bin/sh
# Makes docs/html.png, the README's screenshot of an HTML page with headings,
# lists, links, a table and symbols, from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless html Page.html Other.html
cp "$tmp/page.png" "$root/docs/html.png"
