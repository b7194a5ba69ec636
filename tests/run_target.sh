#!/bin/sh
# `make run` builds the program, its two platform layers and the files they
# read at run time, and nothing of the tests or benchmarks.
# Usage: run_target.sh SOURCE_DIR BUILD_DIR
src=$1
build=$2
line=$(make -s -n -C "$src" run BUILD="$build" | grep -e '--build')
target=$(echo "$line" | sed -n 's/.*--target \([^ ]*\).*/\1/p')
if [ -z "$target" ]; then
  echo "make run builds every target: $line"
  exit 1
fi
cmds=$(ninja -C "$build" -t commands "$target") || exit 1
status=0
# The program, both layers, and the makers of the fonts, the palette, the
# pictures, the icon libraries, the pocket calculator and the paint panels.
for step in '-o app/tavlin' '-o app/Pal.so' '-o headless/Pal.so' fontgen makepalette makebackdrop \
    makesisiphus makeiconlib makevantorlib makecalculatorpanel makepaintpanels; do
  echo "$cmds" | grep -q -F -e "$step" || { echo "make run does not run: $step"; status=1; }
done
if echo "$cmds" | grep -q -e 'tests/' -e 'bench/' -e 'gtest'; then
  echo "make run builds tests or benchmarks:"
  echo "$cmds" | grep -e 'tests/' -e 'bench/' -e 'gtest' | head -5
  status=1
fi
exit $status
