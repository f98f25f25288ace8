#!/usr/bin/env bash
# Times a full velorank run on a local node over a USERS.DAT of 1,000,000
# users (1 GB) against `cat` of the same file to /dev/null, both from the
# page cache, alternated; prints both times and their ratio (target: velorank
# at most 1.5 times cat). Needs about 1.1 GB free in the temporary directory.
#   scripts/bench-scan.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
users=1000000
need_bytes=$((users * 1000 + 100 * 1024 * 1024))

tmp=${TMPDIR:-/tmp}
free_bytes=$(df --output=avail -B1 "$tmp" | tail -n 1 | tr -d ' ')
if [ "$free_bytes" -lt "$need_bytes" ]; then
  echo "bench-scan: $tmp has $((free_bytes / 1024 / 1024)) MB free, needs $((need_bytes / 1024 / 1024)) MB;" \
       "set TMPDIR to a roomier place" >&2
  exit 1
fi

scripts/setup.sh build >/dev/null
work=$(mktemp -d "$tmp/bench-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t board_env < <(scripts/demo-board.sh "$work/board")
users_dat="$work/board/C/ORVANE/DATA/USERS.DAT"
echo "writing $users users ($((users * 1000 / 1000000)) MB)..." >&2
build/userbase "$users" "$users_dat"
bin=$PWD/build/velorank

now_ns() { date +%s%N; }
run_cat() { cat "$users_dat" >/dev/null; }
run_door() {
  (cd "$work" && env "${board_env[@]}" DOORKIT_CONSOLE=headless "$bin" 1 </dev/null >/dev/null 2>&1)
}

# Both once, to bring the file and the program into the page cache.
run_cat
run_door || { echo "bench-scan: velorank failed" >&2; exit 1; }

best_cat=0 best_door=0
for ((i = 1; i <= runs; i++)); do
  t0=$(now_ns); run_cat; t1=$(now_ns)
  run_door; t2=$(now_ns)
  c=$((t1 - t0)) d=$((t2 - t1))
  awk -v i="$i" -v c="$c" -v d="$d" 'BEGIN { printf "run %d: cat %6.1f ms   velorank %6.1f ms\n", i, c / 1e6, d / 1e6 }'
  if [ "$best_cat" -eq 0 ] || [ "$c" -lt "$best_cat" ]; then best_cat=$c; fi
  if [ "$best_door" -eq 0 ] || [ "$d" -lt "$best_door" ]; then best_door=$d; fi
done
awk -v n="$runs" -v c="$best_cat" -v d="$best_door" 'BEGIN {
  printf "best of %d: cat %.1f ms, velorank %.1f ms, ratio %.2f (target <= 1.50)\n", n, c / 1e6, d / 1e6, d / c
}'
