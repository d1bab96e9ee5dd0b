#!/bin/sh
# Where the space goes, measured: a tree of many small files measured as
# the Space view's job does (bench/space/space_driver.cpp: the walk on the
# space pool and the flat tree it gives) next to `gdu -n -p` (Debian's gdu,
# its non-interactive total), in the same rounds with a warm cache; the
# peak memory of each; and the time of the view's first frame after the
# result at 200×50. Builds the release driver first; installs gdu and GNU
# time when they are missing. Not run in CI.
#
#   sh bench/space.sh [--dir DIR] [--files N] [--runs N]
#
# --dir    where a tree of more than 100,000 files is made (default: $TMPDIR
#          or /tmp); a smaller one is kept in the bench cache
# --files  how many files (default 1000000: 1,000 folders of 1,000, in 100
#          groups of 10 folders)
# --runs   timed runs per command (default 5)
#
# Goals: no slower than gdu, a peak memory no larger than gdu's, and the
# first frame within 20 ms.
#
# Measured 2026-12-14 on the shared machine (8 CPUs, other builds running),
# 1,000,000 files, 3 runs each: 1800 ms against gdu's 2735 ms (0.66 x);
# peak resident 144,132 KiB against gdu's 678,032 KiB; the first frame
# 2.1 ms. Before the treemap stopped visiting the files it does not draw,
# that frame took 20.3 ms.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
files=1000000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" time gdu
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_space_driver quendral_pool >/dev/null
driver="$here/build/bench/bench/quendral_space_driver"

scratch=$(mktemp -d "$dir/quendral-space-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

per_folder=1000
[ "$files" -lt "$per_folder" ] && per_folder=$files
folders=$(((files + per_folder - 1) / per_folder))
# Up to 100,000 files the tree is made once and kept in the bench cache
# (bench/cached.sh): both only read it. A bigger one is made in --dir.
make_tree() {
  i=0
  while [ "$i" -lt "$folders" ]; do
    f="$1/g$((i / 10))/d$i"
    mkdir -p "$f" || return 1
    # Files of 0 to 999 bytes, made without a process each.
    (cd "$f" && awk -v n="$per_folder" -v seed="$i" 'BEGIN {
      srand(seed)
      for (k = 0; k < n; k++) { name = sprintf("f%04d.%s", k, (k % 3 ? "txt" : "dat")); printf "%*s", int(rand() * 1000), "" > name; close(name) }
    }') || return 1
    i=$((i + 1))
  done
}
if [ "$files" -le 100000 ]; then
  tree=$(cached "space-tree-$files" make_tree)
else
  tree="$scratch/tree"
  echo "Making $files files in $folders folders under $tree" >&2
  make_tree "$tree"
fi
"$driver" "$tree"
gdu -n -p "$tree" >/dev/null  # both read a warm cache from here on

take_turns "$runs" "$scratch/times" \
  quendral "'$driver' '$tree'" \
  gdu "gdu -n -p '$tree'"

peak_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
ours=$(peak_rss "$driver" "$tree")
theirs=$(peak_rss gdu -n -p "$tree")
first=$("$driver" --frame "$tree" | awk '/^first frame:/ { print $3 }')

figure_header
figure "measure $files files (gdu -n -p)" "$(median "$scratch/times.quendral")" "$(median "$scratch/times.gdu")" \
  1 ms ratio 1
figure "peak resident, the measurement (gdu)" "$ours" "$theirs" 1 KiB ratio 1
figure "first frame after the result, 200x50" "$first" "" 1 ms "at most" 20
