#!/usr/bin/env bash
# Times the door drawing a 1 MB ANSI-art stream on the sysop's terminal (a
# pseudo-terminal made by `script`, whose output goes to /dev/null) against
# `cat` of the same bytes to the same kind of pseudo-terminal, alternated;
# prints both times and their ratio (target: the door within 2 times cat).
# The door is `showfile` on node 1 of the demo board (a local node): start-up,
# the stream shown with DisplayFile (paging off), the normal close.
# The stream comes from `ansiart`. Both times include starting the program.
#   scripts/bench-tty.sh [runs] [bytes]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
bytes=${2:-1048576}
command -v script >/dev/null || { echo "bench-tty: needs script (util-linux)" >&2; exit 1; }

scripts/setup.sh build >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-tty.XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t board_env < <(scripts/demo-board.sh "$work/board")
mkdir -p "$work/board/C/ART"
art="$work/board/C/ART/ART.ANS"
build/ansiart "$bytes" "$art"
bin=$PWD/build/showfile

# The command on a fresh pseudo-terminal; `script` reads everything it draws.
on_pty() { script -q -e -c "$1" /dev/null </dev/null >/dev/null; }
door_cmd="cd '$work' && env"
for e in "${board_env[@]}" DOORKIT_CONSOLE=tty; do door_cmd+=" '$e'"; done
door_cmd+=" '$bin' 1 'C:\\ART\\ART.ANS'"
cat_cmd="cat '$art'"

now_ns() { date +%s%N; }
# Both once, to bring the files and the programs into the page cache.
on_pty "$cat_cmd"
on_pty "$door_cmd" || { echo "bench-tty: the door failed" >&2; exit 1; }

best_cat=0 best_door=0
for ((i = 1; i <= runs; i++)); do
  t0=$(now_ns); on_pty "$cat_cmd"; t1=$(now_ns)
  on_pty "$door_cmd"; t2=$(now_ns)
  c=$((t1 - t0)) d=$((t2 - t1))
  awk -v i="$i" -v c="$c" -v d="$d" 'BEGIN { printf "run %d: cat %6.1f ms   door %6.1f ms\n", i, c / 1e6, d / 1e6 }'
  if [ "$best_cat" -eq 0 ] || [ "$c" -lt "$best_cat" ]; then best_cat=$c; fi
  if [ "$best_door" -eq 0 ] || [ "$d" -lt "$best_door" ]; then best_door=$d; fi
done
awk -v n="$runs" -v b="$bytes" -v c="$best_cat" -v d="$best_door" 'BEGIN {
  printf "%d bytes, best of %d: cat %.1f ms, door %.1f ms, ratio %.2f (target <= 2.00)\n", b, n, c / 1e6, d / 1e6, d / c
}'
