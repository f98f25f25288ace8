#!/usr/bin/env bash
# A board that has the door connect to one of its ports for the caller
# (DOOR32.SYS or DOOR.SYS): the door opens tcp:HOST:PORT.
#   tcp-connect.sh DROPFILE NODE HOST:PORT
# DOOR, BOARD, NODES as in door32-socket.sh.
set -euo pipefail
drop=$1 node=$2 port=$3
root=${NODES:-/var/lib/velorank}/node$node
out=$(boardfile bridge "$drop" "${BOARD:-/etc/velorank/board.txt}" "$root" \
  --node "$node" --line "tcp:$port") || exit 1
mapfile -t settings <<<"$out"
exec env "${settings[@]}" "${DOOR:-velorank}" "$node"
