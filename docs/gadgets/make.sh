#!/bin/sh
# Makes docs/gadgets.png, the README's screenshot of the standard gadgets:
# runs the headless program (built with "make build") over the script in a
# temporary directory and keeps the snapshot.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$root/docs/gadgets/Tavlin.Text" "$tmp/"
(cd "$tmp" && "$root/build/headless/tavlin" < "$root/docs/gadgets/script" > /dev/null)
cp "$tmp/gadgets.png" "$root/docs/gadgets.png"
