#!/usr/bin/env bash
# The installed kit as a door author and a sysop meet it: `cmake --install`
# into a scratch prefix, the example door built outside the tree against it
# (with find_package, and with pkg-config when present) and run on the demo
# board; then the Debian package made with CPack, unpacked with dpkg -x, and
# its demo door run from there.
#   scripts/check-install.sh [BUILD]      (BUILD: a configured, built tree; build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
((jobs > 4)) && jobs=4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# A door run headless on node 1 of the demo board: one line typed, then Q.
run_demo_door() {
  local door=$1 boardfile=$2 dir
  dir=$(mktemp -d "$scratch/run.XXXX")
  mapfile -t board_env < <("$boardfile" write demo/board.txt "$dir/board")
  printf 'text:installed\nEnter\nQ\nEnter\n' >"$dir/keys"
  local status=0
  env -i PATH=/usr/bin:/bin "${board_env[@]}" DOORKIT_CONSOLE=headless \
    DOORKIT_KEYS="$dir/keys" DOORKIT_SCREEN_DUMP="$dir/screen" "$door" 1 </dev/null \
    2>"$dir/stderr" || status=$?
  [ "$status" = 0 ] || fail "$door ended with $status: $(cat "$dir/stderr")"
  grep -q 'You wrote: installed' "$dir/screen" || fail "$door did not echo the line"
  grep -q 'Your line (Q quits): Q' "$dir/screen" || fail "$door did not take Q"
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/velorank bin/exampledoor bin/boardfile share/man/man1/velorank.1 \
         share/man/man1/exampledoor.1 share/man/man1/boardfile.1 share/man/man7/orvane-host.7 \
         include/orvane/doorkit/kit.h include/orvane/platform/machine.h \
         lib/liborvane_doorkit.a lib/cmake/orvane/orvane-config.cmake lib/pkgconfig/orvane.pc; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
"$prefix/bin/velorank" --version | grep -q '^velorank [0-9]' || fail "velorank --version"

# The example door's own project, copied out of the installed documentation.
cp -r "$prefix/share/doc/velorank/example" "$scratch/door"
cmake -S "$scratch/door" -B "$scratch/door/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/door/build" -j "$jobs" >/dev/null
run_demo_door "$scratch/door/build/my_door" "$prefix/bin/boardfile"
echo "check-install: a door built with find_package against $prefix runs"

if command -v pkg-config >/dev/null; then
  # shellcheck disable=SC2046
  c++ -o "$scratch/pc_door" "$scratch/door/exampledoor_main.cpp" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs orvane)
  run_demo_door "$scratch/pc_door" "$prefix/bin/boardfile"
  echo "check-install: a door built with pkg-config runs"
fi

(cd "$build" && cpack -G DEB -B "$scratch/deb" >/dev/null)
deb=$(ls "$scratch"/deb/*.deb)
dpkg-deb --info "$deb" >/dev/null || fail "no Debian package: $deb"
dpkg -x "$deb" "$scratch/unpacked"
run_demo_door "$scratch/unpacked/usr/bin/exampledoor" "$scratch/unpacked/usr/bin/boardfile"
echo "check-install: $(basename "$deb") unpacks and its exampledoor runs"
