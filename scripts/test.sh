#!/usr/bin/env bash
# The whole test suite: a normal build and an address/undefined-behaviour
# sanitizer build, each built from scratch if needed and tested with CTest,
# then a few seconds of each fuzz target (scripts/fuzz.sh --smoke; it says
# why when it has to skip).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

scripts/check-layers.sh

# Optimised without debug information: the suite builds in a few minutes on two cores.
scripts/setup.sh build -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
scripts/setup.sh build-asan -DDOORKIT_SANITIZE=ON -DDOORKIT_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG"

status=0
(cd build && ctest --output-on-failure -j "$jobs") || status=1
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j "$jobs") || status=1
scripts/fuzz.sh --smoke || status=1
exit $status
