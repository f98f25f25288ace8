#!/usr/bin/env bash
# Instructions per byte of the display path, the figure that repeats where
# times do not: the showfile door (as in bench-line.sh) under callgrind on
# each node kind, once with an ANSI file of MB megabytes and once with twice
# that; the difference over MB megabytes leaves start-up and close out.
# Keeps the profiles of the larger runs in OUT (callgrind_annotate reads them).
#   scripts/profile-line.sh [build-dir] [megabytes] [out-dir] [nodes, e.g. "1 3"]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/bench-build.sh
. scripts/lib/ansi-art.sh
build=${1:-build}
megabytes=${2:-1}
out=${3:-}
nodes=${4:-1 2 3}
command -v valgrind >/dev/null || { echo "profile-line: needs valgrind" >&2; exit 1; }
build=$(bench_build "$build" showfile linerate boardfile)

work=$(mktemp -d "${TMPDIR:-/tmp}/profile-line.XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t board_env < <("$build/boardfile" write demo/board.txt "$work/board")
mkdir -p "$work/board/C/ART"
make_ansi_art "$megabytes" "$work/board/C/ART/SMALL.ANS"
cat "$work/board/C/ART/SMALL.ANS" "$work/board/C/ART/SMALL.ANS" > "$work/board/C/ART/LARGE.ANS"
small=$(stat -c %s "$work/board/C/ART/SMALL.ANS")

# Instructions of one whole run of the door on node $1 showing file $2.
instructions() {
  local profile="$work/callgrind.$1.$2"
  env -i PATH="$PATH" "${board_env[@]}" DOORKIT_COM1=fd:3 DOORKIT_COM2=fd:3 \
    DOORKIT_CONSOLE=headless "$build/linerate" valgrind -q --tool=callgrind \
    --callgrind-out-file="$profile" "$build/showfile" "$1" "C:\\ART\\$2.ANS" >/dev/null
  sed -n 's/^summary: *//p' "$profile"
}

names=([1]=local [2]=UART [3]=FOSSIL)
for node in $nodes; do
  a=$(instructions "$node" SMALL)
  b=$(instructions "$node" LARGE)
  awk -v n="$node" -v k="${names[$node]}" -v a="$a" -v b="$b" -v s="$small" 'BEGIN {
    printf "node %s %-6s  %8.1f instructions per file byte\n", n, k, (b - a) / s
  }'
  if [ -n "$out" ]; then
    mkdir -p "$out"
    cp "$work/callgrind.$node.LARGE" "$out/callgrind.node$node"
  fi
done
