#!/bin/sh
# The whole process against other editors, measured side by side in one run:
# open a file of 100 MB, type one key at its start, quit. Once for a file of
# CR lines (opened as it is) and once for one of LF lines (opened with its
# lines by EditTools.OpenUnix). Each program runs several times; prints the
# minimum and the median of its seconds, its peak memory (the median) and
# their ratios to ours (medians); cat of the file is the floor. Runs only
# the editors that are installed (Emacs and Vim in batch mode); the project's
# setup installs neither.
#
#   bench/compare_editors.sh [build directory] [megabytes] [runs]
set -eu
build=$(cd "${1:-build}" && pwd)
mb=${2:-100}
runs=${3:-5}
program="$build/headless/tavlin"
[ -x "$program" ] || { echo "compare_editors: no $program (build first)" >&2; exit 1; }
dir=$(mktemp -d /tmp/compare-editors-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# Two files of the same lines, one with CR and one with LF line ends.
line='The quick brown fox jumps over the lazy dog; 0123456789 and more.'
yes "$line" | head -c "$((mb * 1024 * 1024))" > lf.Text
tr '\n' '\r' < lf.Text > cr.Text

# The configuration of the program: its shipped one with the file opened as
# the start-up command, the log and the tool left out.
shipped() {
  tr '\r' '\n' < "$build/headless/Tavlin.Text" |
    sed -e "s|{ System.OpenLog }|{ $1 }|" -e '/System.Open System.Tool/d' | tr '\n' '\r'
}
# The script: a click at the start of the first line, one key, the end.
cat > type.script <<'EOF'
wait 1
mouse 20 735 L
mouse 20 735
wait 1
key x
wait 1
close
EOF

# Runs a command line, printing "seconds peak-KB": the time to the
# millisecond from the clock, the peak from /usr/bin/time ("-" without it).
measure() {
  start=$(date +%s%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' -o time.out sh -c "$1" < /dev/null > /dev/null 2>&1 || true
    kb=$(cat time.out)
  else
    sh -c "$1" < /dev/null > /dev/null 2>&1 || true
    kb=-
  fi
  echo "$(( ($(date +%s%N) - start) / 1000000 ))e-3 $kb"
}

# Runs a command line $runs times, printing "min-seconds median-seconds
# median-peak-KB".
measure_runs() {
  : > runs.out
  i=0
  while [ "$i" -lt "$runs" ]; do
    measure "$1" >> runs.out
    i=$((i + 1))
  done
  awk '{ s[NR] = $1 + 0; k[NR] = $2 } END {
    n = NR
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
      if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
      if (k[1] != "-" && k[j] + 0 < k[i] + 0) { t = k[i]; k[i] = k[j]; k[j] = t }
    }
    m = int((n + 1) / 2)
    med = n % 2 ? s[m] : (s[m] + s[m + 1]) / 2
    printf "%.3f %.3f %s\n", s[1], med, k[m]
  }' runs.out
}

report() {  # name min-seconds median-seconds kb ours_median ours_kb
  awk -v n="$1" -v lo="$2" -v s="$3" -v k="$4" -v os="$5" -v ok="$6" 'BEGIN {
    mem = k == "-" ? "-" : sprintf("%.1f", k / 1024)
    rs = os > 0 ? sprintf("%.2f", s / os) : "-"
    rm = (k == "-" || ok == "-" || ok == 0) ? "-" : sprintf("%.2f", k / ok)
    printf "  %-8s min %8.3f s  median %8.3f s %9s MB   time %6sx ours   memory %6sx ours\n", n, lo, s, mem, rs, rm
  }'
}

for kind in cr lf; do
  file=$kind.Text
  if [ "$kind" = lf ]; then open="EditTools.OpenUnix $file"; else open="Desktops.OpenDoc $file"; fi
  shipped "$open" > Tavlin.Text
  set -- $(measure_runs "'$program' < type.script")  # the script is its input
  ours_s=$2 ours_k=$3
  echo "$mb MB of $(echo $kind | tr a-z A-Z) lines: open, type one key at the start, quit ($runs runs)"
  report ours "$1" "$2" "$3" "$ours_s" "$ours_k"
  set -- $(measure_runs "cat $file")
  report cat "$1" "$2" "$3" "$ours_s" "$ours_k"
  if command -v emacs > /dev/null 2>&1; then
    set -- $(measure_runs "emacs -Q --batch --eval '(progn (setq large-file-warning-threshold nil) (find-file \"$file\") (goto-char (point-min)) (insert \"x\") (kill-emacs 0))'")
    report emacs "$1" "$2" "$3" "$ours_s" "$ours_k"
  else
    echo "  emacs    not installed"
  fi
  if command -v vim > /dev/null 2>&1; then
    set -- $(measure_runs "vim -N -u NONE -i NONE -n -es -c 'normal! ggix' -c 'q!' $file")
    report vim "$1" "$2" "$3" "$ours_s" "$ours_k"
  else
    echo "  vim      not installed"
  fi
done
