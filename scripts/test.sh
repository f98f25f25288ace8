#!/usr/bin/env bash
# The whole test suite: a normal build and an address/undefined-behaviour
# sanitizer build, each built from scratch if needed and tested with CTest,
# the installed kit and the Debian package (scripts/check-install.sh), then a
# few seconds of each fuzz target (scripts/fuzz.sh --smoke; it says why when
# it has to skip). JOBS sets the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export JOBS=$jobs

scripts/check-layers.sh

# build/ is the demo's build directory with the demo's flags (scripts/setup.sh
# sets them): what the demo built is not built again.
scripts/setup.sh build
scripts/setup.sh build-asan -DDOORKIT_SANITIZE=ON -DDOORKIT_BENCHMARKS=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"

status=0
(cd build && ctest --output-on-failure -j "$jobs") || status=1
scripts/check-install.sh build || status=1
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
   UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j "$jobs") || status=1
scripts/fuzz.sh --smoke || status=1
exit $status
