#!/bin/sh
# Makes docs/blocks.png, the README's screenshot of a falling-blocks game in
# play beside a shuffled sliding puzzle showing its numbers, from the script in
# this directory.
set -e
. "$(dirname "$0")/../snapshot.sh"
run_headless blocks
cp "$tmp/blocks.png" "$root/docs/blocks.png"
