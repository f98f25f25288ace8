#!/usr/bin/env bash
# The fuzz targets of fuzz/: built with clang's libFuzzer and the address and
# undefined-behaviour sanitizers in build-fuzz/, then each run over its seed
# corpus fuzz/corpus/<target>/. Each target checks a property, so a finding is
# a crash or a "property failed" line; its input is kept in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]           each target SECONDS (default 60); inputs
#                                       that add coverage are merged into its corpus
#   scripts/fuzz.sh --smoke [SECONDS]   each target SECONDS (default 3) over a copy
#                                       of its corpus, nothing merged (the test
#                                       command's pass)
# Run as root on Debian, it installs clang and its libFuzzer runtime when they
# are missing. When it cannot have them it says why and exits 0 (a skipped pass).
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  shift
fi
seconds=${1:-$([ $smoke = 1 ] && echo 3 || echo 60)}
build=build-fuzz

skip() {
  echo "fuzz pass skipped: $*" >&2
  exit 0
}

apt_install() {
  [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null || return 1
  echo "installing: $*" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null && apt-get install -y -qq "$@" >/dev/null
}

# libFuzzer links when a program with only the fuzzer entry point builds.
libfuzzer_links() {
  local probe
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
  local ok=0
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 ||
    ok=$?
  rm -rf "$probe"
  return $ok
}

if ! command -v clang++ >/dev/null; then
  apt_install clang || skip "clang++ is missing (Debian: apt-get install clang, as root)"
fi
if ! libfuzzer_links; then
  major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  apt_install "libclang-rt-$major-dev" ||
    skip "clang's libFuzzer runtime is missing (Debian: apt-get install libclang-rt-$major-dev, as root)"
  libfuzzer_links || skip "clang++ cannot link libFuzzer with the sanitizers"
fi

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

findings=$build/findings
mkdir -p "$findings"
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for bin in "$build"/*_fuzz; do
  target=$(basename "$bin" _fuzz)
  corpus=fuzz/corpus/$target
  mkdir -p "$corpus" "$work/$target"
  log=$work/$target.log
  # New inputs land in the first directory, the work one: the tree's corpus
  # changes only by the merge below.
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/$target-" "$work/$target" "$corpus" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | sed 's/cov: //')
  printf '%-18s %s: %s runs in %s s, coverage %s edges\n' "$target" "$result" "${runs:-?}" \
    "$seconds" "${cov:-?}"
  if [ "$result" = FAILED ]; then
    grep -E 'property failed|ERROR: |SUMMARY: ' "$log" | head -n 5 >&2 || true
    echo "  input kept in $findings/$target-*; full log follows" >&2
    tail -n 40 "$log" >&2
  elif [ $smoke = 0 ]; then
    before=$(find "$corpus" -type f | wc -l)
    "$bin" -merge=1 "$corpus" "$work/$target" >/dev/null 2>&1 || true
    after=$(find "$corpus" -type f | wc -l)
    echo "  corpus: $before -> $after inputs"
  fi
done
if ((status)); then
  echo "fuzz pass: a target failed (see above)" >&2
else
  echo "fuzz pass: every target held its property"
fi
exit $status
