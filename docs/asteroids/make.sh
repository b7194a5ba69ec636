#!/bin/sh
# Makes docs/asteroids.png, the README's screenshot of the space shooter in
# play: the ship placed with a click, turned and fired with the keys, its
# shield up. The game steps on the clock, so the script runs on the test
# platform layer whose clock goes by the script's waits (after "make build").
set -e
. "$(dirname "$0")/../snapshot.sh"
for f in "$root"/build/headless/*; do
  case "$(basename "$f")" in Pal.so|Tavlin.Text) ;; *) ln -s "$f" "$tmp/";; esac
done
cp "$root/build/tests/libs/set_clock/Pal.so" "$tmp/"
cp "$root/docs/asteroids/Tavlin.Text" "$tmp/"
(cd "$tmp" && TAVLIN_CLOCK="2026-12-27 12:00:00" "$tmp/tavlin" < "$root/docs/asteroids/script" > /dev/null)
cp "$tmp/asteroids.png" "$root/docs/asteroids.png"
