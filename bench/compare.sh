#!/bin/sh
# Comparing two large text files that differ in one line, start to outcome:
# the file compare (bench/compare/compare_driver.cpp, the work a compare
# job does) next to GNU diff, in the same rounds (one run of each in turn,
# medians), and the peak memory of each. Builds the release driver first;
# installs GNU time from Debian when it is missing. Not run in CI.
#
#   sh bench/compare.sh [--dir DIR] [--bytes N] [--runs N]
#
# --dir    where the two files go (default: $TMPDIR or /tmp)
# --bytes  size of each file (default 104857600, lines of 40 to 80 bytes)
# --runs   timed runs per command (default 5)
#
# Goal: no slower than diff, and a peak RSS that grows over that of two
# one-line files by at most 16 bytes a line plus two 1 MiB buffers; a frame
# of 50 rows side by side, scrolled to the middle, reads no more than the
# lines it shows (/proc/self/io).
#
# Measured 2026-12-12 on a shared, busy machine (Debian 12, 8 CPUs), two
# files of 100 MiB and 1,733,239 lines, 10 runs each:
#   quendral file compare  165.8 ms ± 14.2   GNU diff 205.8 ms ± 28.8   (1.24 ± 0.20 faster)
#   peak RSS  54,896 KiB over the one-line pair (allowed 56,211 KiB); GNU diff 206,584 KiB
# Read one after the other, the two sides had taken about as long as diff
# (0.26 to 0.29 s against 0.24 to 0.32 s): the right side is now read on a
# thread of its own while the left one is read.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
bytes=104857600
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" time diffutils
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_compare_driver
driver="$here/build/bench/bench/quendral_compare_driver"

scratch=$(mktemp -d "$dir/quendral-compare-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

echo "Making two files of $bytes bytes in $scratch" >&2
# Numbered lines of varying length; the right file differs in the middle line.
awk -v bytes="$bytes" 'BEGIN {
  srand(42); total = 0; n = 0
  while (total < bytes) {
    line = sprintf("%09d ", n++); len = 40 + int(rand() * 40)
    while (length(line) < len) line = line sprintf("%c", 97 + int(rand() * 26))
    print line; total += length(line) + 1
  }
}' >"$scratch/left"
lines=$(wc -l <"$scratch/left")
middle=$((lines / 2))
awk -v m="$middle" 'NR == m { print "this line was changed"; next } { print }' "$scratch/left" >"$scratch/right"
printf 'one line\n' >"$scratch/tiny-left"
printf 'another line\n' >"$scratch/tiny-right"
"$driver" "$scratch/left" "$scratch/right"

# diff's status is 1 when the files differ.
take_turns "$runs" "$scratch/times" \
  quendral "'$driver' '$scratch/left' '$scratch/right'" \
  diff "diff '$scratch/left' '$scratch/right' || [ \$? -eq 1 ]"

# Peak RSS in KiB of the command that follows.
peak_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
engine=$(peak_rss "$driver" "$scratch/left" "$scratch/right")
base=$(peak_rss "$driver" "$scratch/tiny-left" "$scratch/tiny-right")
gnu=$(peak_rss diff "$scratch/left" "$scratch/right")
allowed=$(((lines * 2 * 16 + 2 * 1048576) / 1024))
echo "lines per file: $lines; two one-line files: peak $base KiB, growth allowed $allowed KiB"
figure_header
figure "compare two files of $bytes bytes (diff)" "$(median "$scratch/times.quendral")" \
  "$(median "$scratch/times.diff")" 1 ms ratio 1
figure "peak resident, the compare (diff)" "$engine" "$gnu" 1 KiB "at most" "$((base + allowed))"
# "frame: R rows from row T, S bytes of lines shown, B bytes read, M ms"
set -- $("$driver" "$scratch/left" "$scratch/right" --frame 50 | awk '/^frame:/ { print $7, $12, $15 }')
figure "a frame of 50 rows at the middle: bytes read (shown)" "$2" "$1" 1 B ratio 1
figure "that frame's rows, read and decoded" "$3" "" 1 ms none ""
