#!/bin/bash
# Gives every fuzz target of a fuzz build a fixed number of runs (or
# FUZZ_SECONDS, 120 by default, when that ends first), starting from its seeds
# and committed regression inputs, several targets at a time:
#   tests/fuzz/run.sh BUILD RUNS [TARGET...]
# New inputs the fuzzer keeps go to BUILD/fuzz/corpus/<target>; a target's
# output goes to BUILD/fuzz/logs/<target>.log and is shown when it fails.
set -e
build=$1
runs=$2
shift 2
src=$(cd "$(dirname "$0")" && pwd)
# Absolute paths: the targets run in a directory of their own.
out=$(cd "$build" && pwd)/fuzz
targets=$*
[ -n "$targets" ] || targets=$(cd "$out" && ls *_fuzz | sed 's/_fuzz$//')
mkdir -p "$out/logs"
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-120}
export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_one() {
  t=$1
  mkdir -p "$out/corpus/$t"
  dirs=("$out/corpus/$t" "$out/seeds/$t")
  [ -d "$src/regressions/$t" ] && dirs+=("$src/regressions/$t")
  if "$out/${t}_fuzz" -runs="$runs" -max_total_time="$seconds" -seed=1 -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$out/logs/$t-" "${dirs[@]}" >"$out/logs/$t.log" 2>&1; then
    echo "fuzz $t: passed ($(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$out/logs/$t.log"))"
  else
    echo "fuzz $t: FAILED"
    tail -n 60 "$out/logs/$t.log"
    return 1
  fi
}

failed=0
passed=0
pids=""
for t in $targets; do
  run_one "$t" > "$out/logs/$t.result" &
  pids="$pids $!"
  # Keep at most $jobs targets running.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
for p in $pids; do wait "$p" || true; done
for t in $targets; do
  cat "$out/logs/$t.result"
  if grep -q "^fuzz $t: passed" "$out/logs/$t.result"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
