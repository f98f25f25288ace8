#!/usr/bin/env bash
# Throughput of the caller's line: a 10 MB ANSI file written through DoorWrite
# (the typefile door on the demo board's UART node 2, local screen headless)
# to a caller on a socket, against cat of the same file into the same kind of
# socket. Prints both rates and their ratio. Not part of the tests.
#   scripts/bench-line.sh [build-dir] [node]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
node=${2:-2}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target typefile linerate boardfile -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t board_env < <("$build/boardfile" write demo/board.txt "$work/board")

# ANSI art as BBSes keep it: colour changes, cursor moves, block characters, CR LF.
file="$work/big.ans"
awk 'BEGIN {
  srand(7); target = 10 * 1024 * 1024; size = 0; n = 0
  blocks[0] = "\260"; blocks[1] = "\261"; blocks[2] = "\262"; blocks[3] = "\333"
  while (size < target) {
    line = sprintf("\033[%d;%dm", rand() < 0.5 ? 0 : 1, 30 + n % 8)
    for (i = 0; i < 6; i++) {
      line = line sprintf("\033[%dm", 30 + int(rand() * 8))
      for (j = 0; j < 9; j++) line = line (rand() < 0.6 ? blocks[int(rand() * 4)] : sprintf("%c", 65 + int(rand() * 26)))
      line = line " "
    }
    line = line "\033[0m\r\n"
    printf "%s", line
    size += length(line); n++
  }
}' > "$file"
bytes=$(stat -c %s "$file")

read -r cat_bytes cat_s < <("$build/linerate" --stdout cat "$file")
read -r door_bytes door_s < <(env -i PATH="$PATH" "${board_env[@]}" \
  DOORKIT_COM1=fd:3 DOORKIT_COM2=fd:3 DOORKIT_CONSOLE=headless \
  "$build/linerate" "$build/typefile" "$node" "$file")

awk -v f="$bytes" -v cb="$cat_bytes" -v cs="$cat_s" -v db="$door_bytes" -v ds="$door_s" -v node="$node" 'BEGIN {
  mb = 1024 * 1024
  printf "file:          %.1f MB of ANSI\n", f / mb
  printf "cat:           %.1f MB in %.3f s = %8.1f MB/s\n", cb / mb, cs, cb / mb / cs
  printf "door (node %s): %.1f MB in %.3f s = %8.1f MB/s (file bytes through DoorWrite: %.1f MB/s)\n",
         node, db / mb, ds, db / mb / ds, f / mb / ds
  printf "ratio door/cat: %.3f\n", (f / ds) / (cb / cs)
}'
