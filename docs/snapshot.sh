# Sourced by the scripts that make the README's screenshots (docs/NAME/make.sh):
# $root is the repository, $tmp a temporary directory removed when the script
# ends. "run_headless NAME TEXT..." runs the headless program (built with
# "make build") in $tmp over docs/NAME/script, with docs/NAME/Tavlin.Text and
# the texts named, these written with the CR line ends of the system's texts;
# the snapshots the script takes are left in $tmp.
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

run_headless() {
  name=$1
  shift
  cp "$root/docs/$name/Tavlin.Text" "$tmp/"
  for t in "$@"; do tr '\n' '\r' < "$root/docs/$name/$t" > "$tmp/$t"; done
  (cd "$tmp" && "$root/build/headless/tavlin" < "$root/docs/$name/script" > /dev/null)
}
