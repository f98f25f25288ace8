#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own or
# beside it. The layers, lowest first; a file belongs to the longest folder
# that holds it, and may include only its own layer and those before it:
#   support  platform/core  platform/pc  platform/dos  platform/host/line
#   platform/host/console  platform  comm  doorkit  report
# tools/, tests/, bench/ and fuzz/ may include any layer. Inside a layer a
# quoted include must name its header by the path from the repository root:
# one relative to the including file would compile and slip past the check.
#   scripts/check-layers.sh [ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(support platform/core platform/pc platform/dos platform/host/line
        platform/host/console platform comm doorkit report)

# The rank of the layer a path lies in; empty when it lies in none.
rank_of() {
  local path=$1 best="" best_len=0 i
  for i in "${!layers[@]}"; do
    local l=${layers[$i]}
    if [[ $path == "$l"/* ]] && ((${#l} > best_len)); then
      best=$i best_len=${#l}
    fi
  done
  printf '%s' "$best"
}

status=0
checked=0
while IFS= read -r file; do
  own=$(rank_of "$file")
  [ -n "$own" ] && [ -f "$file" ] || continue
  checked=$((checked + 1))
  while IFS=: read -r line target; do
    if [ ! -f "$target" ]; then
      echo "$file:$line: includes \"$target\", which is not a path from the repository root" >&2
      status=1
      continue
    fi
    theirs=$(rank_of "$target")
    [ -n "$theirs" ] || continue
    if ((theirs > own)); then
      echo "$file:$line: includes \"$target\" from ${layers[$theirs]}/, above ${layers[$own]}/" >&2
      status=1
    fi
  done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"/ {
                split($0, part, "\""); print FNR ":" part[2] }' "$file")
done < <(git ls-files '*.h' '*.cpp' 2>/dev/null ||
         find . \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n')

if ((checked == 0)); then
  echo "layer check: no source files found under $(pwd)" >&2
  exit 1
fi
if ((status)); then
  echo "layer check: includes point against the layer order (see scripts/check-layers.sh)" >&2
else
  echo "layer check: $checked files, every include points down"
fi
exit $status
