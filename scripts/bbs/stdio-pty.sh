#!/usr/bin/env bash
# A board that runs the door with the caller on standard input and output,
# a pseudo-terminal: the door puts the terminal in raw mode itself and gives
# its modes back at every end; standard error, which would be the caller's
# screen, goes to a log.
#   stdio-pty.sh DROPFILE NODE
# DOOR, BOARD, NODES as in door32-socket.sh; LOG (NODES/nodeN/door.log).
set -euo pipefail
drop=$1 node=$2
root=${NODES:-/var/lib/velorank}/node$node
mkdir -p "$root"
log=${LOG:-$root/door.log}
out=$(boardfile bridge "$drop" "${BOARD:-/etc/velorank/board.txt}" "$root" \
  --node "$node" --line stdio 2>>"$log") || exit 1
mapfile -t settings <<<"$out"
exec env "${settings[@]}" "${DOOR:-velorank}" "$node" 2>>"$log"
