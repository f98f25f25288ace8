#!/usr/bin/env bash
# Writes the demo board (demo/board.txt) under ROOT, building the board-file
# tool first if needed, and prints the environment lines the door needs.
#   scripts/demo-board.sh ROOT
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: scripts/demo-board.sh ROOT" >&2
  exit 2
fi
root=$(realpath -m -- "$1")  # before the cd below
cd "$(dirname "$0")/.."
build=build
TARGETS=boardfile scripts/setup.sh "$build" >/dev/null
"$build/boardfile" write demo/board.txt "$root"
