#!/usr/bin/env bash
# The main job: velorank on node 1 (a local node) of the demo board.
# Installs what is missing and builds velorank and boardfile in build/, writes the
# demo board under build/demo-board and runs the door on it. On a terminal
# the local screen is drawn there; without one the screen is dumped and
# printed at the end. Exits with the door's exit code.
#   scripts/demo.sh [rows|QUICK]
set -euo pipefail
cd "$(dirname "$0")/.."

# Only the two programs the demo runs; build output on stderr: stdout is the screen.
TARGETS="velorank boardfile" scripts/setup.sh build >&2
bin=$PWD/build/velorank
root=build/demo-board
mapfile -t board_env < <(scripts/demo-board.sh "$root")

# The report reads its colour file KVL-VELO.INI from the current directory;
# the board's root has none, so the default colours show.
cd "$root"
status=0
if [ -t 0 ] && [ -t 1 ]; then
  env "${board_env[@]}" DOORKIT_CONSOLE=tty "$bin" 1 "$@" || status=$?
else
  dump=$(mktemp)
  trap 'rm -f "$dump" "$dump.attr" "$dump.state"' EXIT
  env "${board_env[@]}" DOORKIT_CONSOLE=headless DOORKIT_SCREEN_DUMP="$dump" "$bin" 1 "$@" \
    </dev/null || status=$?
  cat "$dump"
fi
exit "$status"
