#!/usr/bin/env bash
# A board whose caller is on a serial line (a modem, a null-modem cable):
# DOOR.SYS names the port as COMn:, the door drives the device.
#   serial-line.sh DROPFILE NODE DEVICE
# DOOR, BOARD, NODES as in door32-socket.sh.
set -euo pipefail
drop=$1 node=$2 device=$3
root=${NODES:-/var/lib/velorank}/node$node
out=$(boardfile bridge "$drop" "${BOARD:-/etc/velorank/board.txt}" "$root" \
  --node "$node" --line "$device") || exit 1
mapfile -t settings <<<"$out"
exec env "${settings[@]}" "${DOOR:-velorank}" "$node"
