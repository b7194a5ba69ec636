#!/bin/sh
# Makes docs/gadgets.png, the README's screenshot of the standard gadgets,
# from the script in this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless gadgets
cp "$tmp/gadgets.png" "$root/docs/gadgets.png"
