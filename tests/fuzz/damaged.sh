#!/bin/bash
# The whole program on damaged documents: the system's own stored documents
# (the shipped ones and the document seeds of the fuzz build), each damaged
# by tests/fuzz/Damage.cpp, opened in a viewer by the headless program under a
# time limit. Crashes, hangs and sanitizer reports are reported, and the
# damaged file of each is kept:
#   tests/fuzz/damaged.sh BUILD RUNS [FIRST]
# BUILD is a build directory with a fuzz build's seeds (make fuzz makes
# build-fuzz, whose program has the sanitizers); RUNS damaged files are
# opened, made with the seeds FIRST, FIRST+1, ... (default 1), so a run is
# repeated by its seed. What fails goes to BUILD/fuzz/damaged/<seed>/.
set -e
build=$(cd "$1" && pwd)
runs=$2
first=${3:-1}
app=$build/headless
damage=$build/fuzz/damage
out=$build/fuzz/damaged
seeds=$build/fuzz/seeds
limit=${DAMAGED_TIMEOUT:-30}
jobs=${JOBS:-$(nproc)}
[ -x "$app/tavlin" ] && [ -x "$damage" ] || { echo "damaged: $app/tavlin or $damage missing"; exit 2; }
rm -rf "$out"
mkdir -p "$out/originals"

# The documents, each under the name its kind is opened by.
originals=()
keep() {
  [ -s "$1" ] || return 0
  cp "$1" "$out/originals/$2"
  originals+=("$2")
}
keep "$app/Calculator.Panel" Calculator.Panel
keep "$app/System.Tool" System.Tool
keep "$app/TextPopups.Text" TextPopups.Text
keep "$app/Backdrop.Pict" Backdrop.Pict
# Document seeds begin with the byte the document target picks the kind by.
for s in "$seeds"/document/*; do
  [ -f "$s" ] || continue
  case $(od -An -tu1 -N1 "$s" | tr -d ' ') in
    0) ext=Panel ;; 1) ext=Text ;; *) continue ;;
  esac
  name=$(basename "$s").$ext
  tail -c +2 "$s" > "$out/originals/$name"
  originals+=("$name")
done
[ -f "$seeds/desktop/empty" ] && keep "$seeds/desktop/empty" Empty.Desk
[ ${#originals[@]} -gt 0 ] || { echo "damaged: no documents found"; exit 2; }

config=$(cat "$app/Tavlin.Text")
case $config in
  *"{ System.Open System.Tool }"*) ;;
  *) echo "damaged: the start-up commands of $app/Tavlin.Text are not as expected"; exit 2 ;;
esac

# One run: the damaged document D.<ext> opened, the main loop run a while.
run_one() {
  seed=$1
  doc=${originals[$(( seed % ${#originals[@]} ))]}
  ext=${doc##*.}
  dir=$out/$seed
  mkdir -p "$dir"
  "$damage" "$out/originals/$doc" "$dir/D.$ext" "$seed"
  open="Desktops.OpenDoc D.$ext"
  [ "$ext" = Desk ] && open="Desktops.Open D.$ext"
  printf '%s' "${config/"{ System.Open System.Tool }"/"{ $open }"}" > "$dir/Tavlin.Text"
  printf 'wait 20\nclose\n' > "$dir/script"
  set +e
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:halt_on_error=1:log_path=$dir/sanitizer \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$dir/sanitizer \
    timeout -s KILL "$limit" "$app/tavlin" < script > output 2>&1)
  rc=$?
  set -e
  what=""
  if [ "$rc" -eq 137 ]; then what="hang (no end within $limit s)"
  elif [ "$rc" -ge 128 ]; then what="crash (signal $((rc - 128)))"
  elif ls "$dir"/sanitizer* > /dev/null 2>&1; then what="sanitizer report"
  elif [ "$rc" -ne 0 ]; then what="exit status $rc"
  fi
  if [ -z "$what" ]; then
    rm -rf "$dir"
  else
    echo "damaged $doc, seed $seed: $what; kept in $dir"
  fi
}

for ((seed = first; seed < first + runs; ++seed)); do
  run_one "$seed" > "$out/$seed.result" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait
failed=$(cat "$out"/*.result | grep -c . || true)
cat "$out"/*.result
rm -f "$out"/*.result
echo "damaged: $runs documents opened, $failed failed"
[ "$failed" -eq 0 ]
