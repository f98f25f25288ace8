# Sourced by the line benchmarks: ANSI art as BBSes keep it (colour changes,
# block characters, CR LF), one megabyte made once and repeated, so every
# benchmark shows the same bytes.
#   make_ansi_art MEGABYTES FILE
make_ansi_art() {
  local megabytes=$1 file=$2 one i
  one=$(mktemp "${TMPDIR:-/tmp}/ansi-art.XXXXXX")
  awk 'BEGIN {
    srand(7); target = 1024 * 1024; size = 0; n = 0
    blocks[0] = "\260"; blocks[1] = "\261"; blocks[2] = "\262"; blocks[3] = "\333"
    while (size < target) {
      line = sprintf("\033[%d;%dm", rand() < 0.5 ? 0 : 1, 30 + n % 8)
      for (i = 0; i < 6; i++) {
        line = line sprintf("\033[%dm", 30 + int(rand() * 8))
        for (j = 0; j < 9; j++) line = line (rand() < 0.6 ? blocks[int(rand() * 4)] : sprintf("%c", 65 + int(rand() * 26)))
        line = line " "
      }
      line = line "\033[0m\r\n"
      printf "%s", line
      size += length(line); n++
    }
  }' > "$one"
  for ((i = 0; i < megabytes; i++)); do cat "$one"; done > "$file"
  rm -f "$one"
}
