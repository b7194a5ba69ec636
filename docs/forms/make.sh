#!/bin/sh
# Makes docs/forms.png, the README's screenshot of an HTML page with a form of
# every kind of field and two pictures loaded, from the script in this
# directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
cp "$root/docs/forms/Logo.PPM" "$tmp/"
run_headless forms Form.html
cp "$tmp/page.png" "$root/docs/forms.png"
