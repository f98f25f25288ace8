#!/usr/bin/env bash
# A board that writes DOOR32.SYS and hands the caller's socket over as an
# inherited descriptor (comm type 2): the descriptor becomes fd:N.
#   door32-socket.sh DROPFILE NODE
# DOOR (velorank), BOARD (the board description) and NODES (where each
# node's files go) may be set.
set -euo pipefail
drop=$1 node=$2
root=${NODES:-/var/lib/velorank}/node$node
out=$(boardfile bridge "$drop" "${BOARD:-/etc/velorank/board.txt}" "$root" \
  --node "$node") || exit 1
mapfile -t settings <<<"$out"
exec env "${settings[@]}" "${DOOR:-velorank}" "$node"
