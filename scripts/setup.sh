#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing.
set -e
PACKAGES="build-essential cmake ninja-build pkg-config libgc-dev libsdl2-dev libpng-dev
libfreetype-dev fonts-dejavu-core libjpeg62-turbo-dev libgtest-dev libgmock-dev
libbenchmark-dev xvfb xauth ghostscript libx11-dev libxtst-dev bc tango-icon-theme
clang-14 libclang-rt-14-dev x11-common netpbm imagemagick libjpeg-turbo-progs gifsicle libgif-dev
freecell-solver-bin python3"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing:$missing"
$SUDO apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
