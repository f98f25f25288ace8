#!/usr/bin/env bash
# What a whole velorank run costs against /bin/true: both started the same
# way (same arguments, environment and directory, input from /dev/null,
# output discarded) on node 1 of the demo board, in alternating batches;
# prints the best median time of a run and the largest resident set of each,
# and velorank's time over true's (targets: at most 2x, under 2.5 MB).
# Not part of the tests.
#   scripts/bench-start.sh [build-dir] [batches] [runs-per-batch]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/bench-build.sh
build=${1:-build}
batches=${2:-5}
runs=${3:-200}
other=${4:+$(realpath "$4")}
build=$(bench_build "$build" velorank runcost boardfile)

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-start.XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t board_env < <("$build/boardfile" write demo/board.txt "$work/board")
cd "$work"
cost() { env -i PATH="$PATH" "${board_env[@]}" DOORKIT_CONSOLE=headless "$build/runcost" "$runs" "$1" 1; }

cost "$build/velorank" >/dev/null  # the program and the board into the page cache
declare -A best rss
declare -A bin=([velorank]="$build/velorank" [true]=/bin/true [other]="$other")
kinds=(velorank true)
[ -n "$other" ] && kinds+=(other)
for ((b = 1; b <= batches; b++)); do
  line="batch $b:"
  for k in "${kinds[@]}"; do
    out=$(cost "${bin[$k]}")
    read -r _ median peak <<<"$out"
    line+=$(printf "  %s %.0f us %d KB" "$k" "$median" "$peak")
    if [ -z "${best[$k]:-}" ] || awk -v a="$median" -v b="${best[$k]}" 'BEGIN { exit !(a < b) }'; then
      best[$k]=$median
    fi
    if [ -z "${rss[$k]:-}" ] || [ "$peak" -gt "${rss[$k]}" ]; then rss[$k]=$peak; fi
  done
  echo "$line"
done
linkage=$(file -b "$build/velorank" 2>/dev/null | grep -o 'statically linked\|dynamically linked' || echo '?')
awk -v v="${best[velorank]}" -v t="${best[true]}" -v vr="${rss[velorank]}" -v tr="${rss[true]}" \
    -v n="$runs" -v k="$batches" -v l="$linkage" 'BEGIN {
  printf "median of %d runs, best of %d batches; velorank %s\n", n, k, l
  printf "velorank: %7.0f us  %6.2f MB resident at most\n", v, vr / 1024
  printf "true:     %7.0f us  %6.2f MB resident at most\n", t, tr / 1024
  printf "velorank / true: %.2f x the time (target <= 2), %.2f MB (target < 2.5)\n", v / t, vr / 1024
}'
if [ -n "$other" ]; then
  awk -v o="${best[other]}" -v t="${best[true]}" -v r="${rss[other]}" -v p="$other" 'BEGIN {
    printf "other:    %7.0f us  %6.2f MB resident at most, %.2f x true (%s)\n", o, r / 1024, o / t, p
  }'
fi
