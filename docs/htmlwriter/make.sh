#!/bin/sh
# Makes docs/htmlwriter.png, the README's screenshot of the page that
# HTML.Compile writes from the styled text Site.Text, opened as an HTML
# document.
set -e
. "$(dirname "$0")/../snapshot.sh"
cp "$root/docs/htmlwriter/Site.Text" "$tmp/"
run_headless htmlwriter
cp "$tmp/page.png" "$root/docs/htmlwriter.png"
