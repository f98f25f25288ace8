#!/usr/bin/env bash
# A door waiting at a prompt: its CPU share while idle for a minute (target:
# under 0.05% of one core), and the time from a caller's byte to the door's
# echo on a socket line against a minimal program that only echoes (target:
# within 0.1 ms of it). The door is the example door on the demo board's
# UART node 2, waiting in its line input; see bench/door_wait_bench.cpp.
#   scripts/bench-idle.sh [idle-seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
idle_seconds=${1:-60}

scripts/setup.sh build >/dev/null
if [ ! -x build/bench/door_wait_bench ]; then
  echo "bench-idle: build/bench/door_wait_bench is missing (Google Benchmark not installed?" \
       "Debian: libbenchmark-dev)" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-idle.XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t board_env < <(scripts/demo-board.sh "$work/board")

cd "$work"
env "${board_env[@]}" BENCH_DOOR="$OLDPWD/build/exampledoor" BENCH_IDLE_SECONDS="$idle_seconds" \
  "$OLDPWD/build/bench/door_wait_bench" --benchmark_format=json --benchmark_out=result.json \
  --benchmark_out_format=json >/dev/null

# The figures from the benchmark's JSON: one value per line after its name.
value() { grep -A40 "\"name\": \"$1" result.json | grep -m1 "\"$2\":" | sed 's/.*: *//; s/,$//'; }
idle_stat=$(value BM_IdleDoorCpuShare cpu_percent_stat)
idle_sched=$(value BM_IdleDoorCpuShare cpu_percent_sched)
wakeups=$(value BM_IdleDoorCpuShare wakeups_per_s)
door_us=$(value BM_EchoDoor real_time)
minimal_us=$(value BM_EchoMinimal real_time)
awk -v s="$idle_stat" -v sc="$idle_sched" -v w="$wakeups" -v n="$idle_seconds" \
    -v d="$door_us" -v m="$minimal_us" 'BEGIN {
  printf "idle door, %d s at its prompt: %.4f%% of one core (utime+stime), %.4f%% (scheduler), %.2f wake-ups/s  (target < 0.05%%)\n", n, s, sc, w
  printf "echo of a caller byte: door %.1f us, minimal echo %.1f us, difference %.1f us  (target < 100 us)\n", d, m, d - m
}'
