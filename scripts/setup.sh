#!/usr/bin/env bash
# Installs what the build needs (Debian packages, via apt-get when run as
# root) and configures and builds a build tree. Idempotent: a second run
# builds only what changed.
#   scripts/setup.sh [build-dir] [extra cmake options...]
# TARGETS="velorank boardfile" builds only those programs (and then needs
# only cmake, g++ and make; GoogleTest and tmux are for the tests). JOBS
# sets the parallel jobs (default: the processors this process may use).
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(${TARGETS:-})
packages=(cmake g++ make)
((${#targets[@]})) || packages+=(libgtest-dev libgmock-dev tmux)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" = 0 ]; then
    echo "installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "missing Debian packages: ${missing[*]} (run as root, or: sudo apt-get install ${missing[*]})" >&2
    # tmux only enables the terminal tests; everything else is needed.
    for p in "${missing[@]}"; do [ "$p" = tmux ] || exit 1; done
  fi
fi

dir=${1:-build}
shift || true
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
options=()
# A first configure without GoogleTest (a demo-only machine) leaves the tests
# out; once it is there, the test command's configure takes them in.
if ((${#targets[@]})) && ! dpkg -s libgtest-dev >/dev/null 2>&1 &&
   [ ! -f "$dir/CMakeCache.txt" ]; then
  options+=(-DDOORKIT_TESTS=OFF)
fi
# The demo and the test command share build/ with these same flags, so the
# objects the demo built are the test command's too: optimised, no debug
# information (the whole suite builds in a few minutes on two cores).
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "${options[@]}" "$@" >/dev/null
if ((${#targets[@]})); then
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$jobs"
fi
