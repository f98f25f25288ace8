#!/usr/bin/env bash
# Throughput of the whole display path: the showfile door shows a 50 MB ANSI
# file with DisplayFile (file reader, code expansion, the local ANSI terminal
# headless, the caller's line) on each node kind of the demo board (1 local,
# 2 UART on COM1, 3 FOSSIL on COM2), the caller on a socket pair, against cat
# of the same file into the same kind of socket. Runs alternate and the best
# of each is kept; prints the rates and each door's time over cat's.
# Not part of the tests.
#   scripts/bench-line.sh [build-dir] [runs] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/bench-build.sh
. scripts/lib/ansi-art.sh
build=${1:-build}
runs=${2:-3}
megabytes=${3:-50}
build=$(bench_build "$build" showfile linerate boardfile)
flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=//p' "$build/CMakeCache.txt")
type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-line.XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t board_env < <("$build/boardfile" write demo/board.txt "$work/board")

# ANSI art as BBSes keep it (scripts/lib/ansi-art.sh).
mkdir -p "$work/board/C/ART"
file="$work/board/C/ART/BIG.ANS"
make_ansi_art "$megabytes" "$file"
bytes=$(stat -c %s "$file")

cat_run() { "$build/linerate" --stdout cat "$file"; }
door_run() {
  env -i PATH="$PATH" "${board_env[@]}" DOORKIT_COM1=fd:3 DOORKIT_COM2=fd:3 \
    DOORKIT_CONSOLE=headless "$build/linerate" "$build/showfile" "$1" 'C:\ART\BIG.ANS'
}

declare -A best_s received
kinds=(cat 1 2 3)
cat_run >/dev/null  # the file into the page cache
for ((r = 1; r <= runs; r++)); do
  line="run $r:"
  for k in "${kinds[@]}"; do
    if [ "$k" = cat ]; then out=$(cat_run); else out=$(door_run "$k"); fi
    read -r got s <<<"$out"
    received[$k]=$got
    line+=$(printf "  %s %.3f s" "$k" "$s")
    if [ -z "${best_s[$k]:-}" ] || awk -v a="$s" -v b="${best_s[$k]}" 'BEGIN { exit !(a < b) }'; then
      best_s[$k]=$s
    fi
  done
  echo "$line"
done
for k in 2 3; do
  # A door that sent far less than the file did not show it.
  if [ "${received[$k]}" -lt "$((bytes * 9 / 10))" ]; then
    echo "bench-line: node $k sent only ${received[$k]} of $bytes bytes" >&2
    exit 1
  fi
done

awk -v f="$bytes" -v runs="$runs" -v type="$type" -v flags="$flags" \
    -v c="${best_s[cat]}" -v l="${best_s[1]}" -v u="${best_s[2]}" -v o="${best_s[3]}" \
    -v cb="${received[cat]}" -v ub="${received[2]}" -v ob="${received[3]}" 'BEGIN {
  mb = 1024 * 1024
  printf "file: %.1f MB of ANSI art; build %s (%s); best of %d runs\n", f / mb, type, flags, runs
  printf "cat:                   %6.3f s %8.1f MB/s\n", c, cb / mb / c
  printf "DisplayFile, local  1: %6.3f s %8.1f MB/s of the file          %7.1f x cat\n", l, f / mb / l, l / c
  printf "DisplayFile, UART   2: %6.3f s %8.1f MB/s of the file (%.1f MB sent) %7.1f x cat\n", u, f / mb / u, ub / mb, u / c
  printf "DisplayFile, FOSSIL 3: %6.3f s %8.1f MB/s of the file (%.1f MB sent) %7.1f x cat\n", o, f / mb / o, ob / mb, o / c
}'
