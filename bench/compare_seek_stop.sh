#!/bin/sh
# Esc during the byte compare's search for the next difference, over two
# files of 2 GiB: how much the search reads after its stop flag is set
# (bench/compare/seek_stop_driver.cpp, the search the compare view runs on
# its job) and how long it takes to answer. Builds the release driver
# first. Not run in CI.
#
#   sh bench/compare_seek_stop.sh [--dir DIR] [--bytes N] [--runs N]
#
# --dir    where the two files go (default: $TMPDIR or /tmp)
# --bytes  size of each file (default 2147483648; sparse, read as zeros)
# --runs   stops, at 100 to 500 ms into the search (default 9)
#
# Goal: the search stops within the 1 MiB block it is in: at most one
# block of each file (2 MiB) read after the stop, in every run.
#
# Measured 2026-12-15 on a shared, busy machine (Debian 12, 8 CPUs), two
# sparse files of 2 GiB, 9 runs: at most 2 MiB read after the stop; the
# answer came 0.4 to 70 ms after it, the longer times while the machine
# gave the search's thread no processor.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
bytes=2147483648
runs=9
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_seek_stop_driver
driver="$here/build/bench/bench/quendral_seek_stop_driver"

scratch=$(mktemp -d "$dir/quendral-seek-stop-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
truncate -s "$bytes" "$scratch/left" "$scratch/right"

i=0
while [ $i -lt "$runs" ]; do
  "$driver" "$scratch/left" "$scratch/right" $((100 + (i * 50) % 400)) >>"$scratch/runs" || {
    echo "the search ended before its stop, or answered something: make the files larger" >&2
    exit 1
  }
  i=$((i + 1))
done
most=$(sort -g "$scratch/runs" | tail -n 1 | cut -d' ' -f1)
figure_header
figure "MiB read after Esc in a search over two files of $bytes bytes (most of $runs)" "$most" "" 1 MiB "at most" 2
figure "ms from Esc to the answer (median of $runs)" "$(median "$scratch/runs" 2)" "" 1 ms none ""
