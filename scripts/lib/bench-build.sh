# Sourced by the benchmark scripts: configures BUILD (RelWithDebInfo) when it
# has no cache yet, builds the named targets in it and prints its absolute path.
#   build=$(bench_build BUILD TARGET...)
bench_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$dir" --target "$@" -j "${JOBS:-6}" >/dev/null
  (cd "$dir" && pwd)
}
