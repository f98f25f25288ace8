#!/usr/bin/env bash
# Many idle doors at once: starts N copies of the example door, each on the
# UART node 2 of a demo board of its own, its caller a FIFO that stays open and
# sends nothing (DOORKIT_COM1=stdio, output to /dev/null); lets them settle at
# their prompt, then reads the CPU time (the scheduler's, in /proc) they use in
# SECONDS and prints it as a share of one core, all doors together (target for
# 225 doors: under 0.3%). Not part of the tests.
#   scripts/bench-idle-nodes.sh [build-dir] [doors] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/bench-build.sh
build=${1:-build}
doors=${2:-225}
seconds=${3:-60}
settle_seconds=5
build=$(bench_build "$build" exampledoor boardfile)

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-idle-nodes.XXXXXX")
pids=()
holders=()
cleanup() {
  for p in "${pids[@]}" "${holders[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for ((i = 0; i < doors; i++)); do
  dir="$work/$i"
  mkdir -p "$dir"
  mapfile -t board_env < <("$build/boardfile" write demo/board.txt "$dir/board")
  mkfifo "$dir/caller"
  # The caller's side: open for writing and silent, so the door never sees an end.
  sleep infinity > "$dir/caller" &
  holders+=($!)
  (cd "$dir" && exec env -i PATH="$PATH" "${board_env[@]}" DOORKIT_COM1=stdio \
     DOORKIT_CONSOLE=headless "$build/exampledoor" 2 < caller > /dev/null 2> door.err) &
  pids+=($!)
done

sleep "$settle_seconds"
# Nanoseconds on a CPU, all doors together (the scheduler's own count,
# /proc/PID/schedstat: exact, where utime and stime come in 10 ms ticks).
cpu_ns() {
  local total=0 p run _
  for p in "${pids[@]}"; do
    read -r run _ < "/proc/$p/schedstat" 2>/dev/null || { echo "bench-idle-nodes: door $p ended" >&2; exit 1; }
    total=$((total + run))
  done
  echo "$total"
}
before=$(cpu_ns)
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ns)
end=$(date +%s.%N)
awk -v n="$doors" -v t=$((after - before)) -v a="$start" -v b="$end" 'BEGIN {
  s = b - a
  printf "%d idle doors, %.1f s: %.3f s of CPU in all = %.4f%% of one core (target < 0.3%%)\n",
         n, s, t / 1e9, 100 * t / 1e9 / s
}'
