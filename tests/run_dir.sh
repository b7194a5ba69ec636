#!/bin/sh
# `make run` starts the program in a working directory of its own, which it
# makes and git ignores, so that the files a user makes (URL.DB, Temp.GIF,
# pictures, print files) stay out of the source tree; the program is named by
# its full path, so that its own directory stays the application directory.
# Usage: run_dir.sh SOURCE_DIR BUILD_DIR
src=$1
build=$(cd "$2" && pwd)
cmds=$(make -s -n --no-print-directory -C "$src" run BUILD="$build") || exit 1
start=$(echo "$cmds" | grep -e '/app/tavlin' | tail -n 1)
dir=$(echo "$start" | sed -n 's/^cd \([^ ;&]*\) && .*/\1/p')
if [ -z "$dir" ] || [ "$dir" = . ]; then
  echo "make run starts the program in the source tree: $start"
  exit 1
fi
status=0
echo "$cmds" | grep -q -x -F "mkdir -p $dir" || { echo "make run does not make $dir"; status=1; }
echo "$start" | grep -q -F " $build/app/tavlin" || { echo "make run starts the program by a relative path: $start"; status=1; }
git -C "$src" check-ignore -q "$dir/URL.DB" || { echo "git does not ignore $dir"; status=1; }
exit $status
