#!/bin/sh
# Comparing two folder trees of the same content byte by byte, walk to
# summary: the folder compare (bench/compare/folder_compare_driver.cpp, the
# walk Ctrl+F2 runs, with the menu's "Compare again, byte by byte") next to
# `diff -rq`, in the same rounds (one run of each in turn, medians), on a
# warm cache. Builds the release driver first. Not run in CI.
#
#   sh bench/compare_folders.sh [--dir DIR] [--files N] [--runs N]
#
# --dir    where the two trees go (default: $TMPDIR or /tmp)
# --files  files in each tree, a thousand to a folder (default 100000)
# --runs   timed runs per command (default 5)
#
# Goal: no slower than diff -rq.
#
# Measured 2026-12-15 on a shared, busy machine (Debian 12, 8 CPUs), two
# trees of 100,000 files of 1 to 8 KiB, 3 runs each:
#   quendral folder compare 1,159 ms   diff -rq 900 ms   (1.29 x: not met)
# Both spend most of their time in the system's open, stat and read; the
# compare looks at each file twice (the listing's lstat for its size and
# time, the open's fstat that makes sure it reads a regular file) where
# diff -rq looks once, and keeps a state for every entry for the badges.
# Before its blocks were made once per walk it took 179 s.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
files=100000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" diffutils
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_folder_compare_driver
driver="$here/build/bench/bench/quendral_folder_compare_driver"

scratch=$(mktemp -d "$dir/quendral-folders-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

echo "Making two trees of $files files in $scratch" >&2
# Files of 1 to 8 KiB in folders of a thousand; the right tree a copy.
python3 - "$scratch/left" "$files" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
random.seed(42)
block = bytes(random.getrandbits(8) for _ in range(8192))
for n in range(files):
    folder = os.path.join(root, "d%04d" % (n // 1000))
    if n % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    size = 1024 + (n * 7919) % 7168
    with open(os.path.join(folder, "f%06d.bin" % n), "wb") as f:
        f.write((block[n % 1024:] + block)[:size])
PY
cp -a "$scratch/left" "$scratch/right"
# The cache warmed by one run of each.
"$driver" --bytes "$scratch/left" "$scratch/right"
diff -rq "$scratch/left" "$scratch/right"

take_turns "$runs" "$scratch/times" \
  quendral "'$driver' --bytes '$scratch/left' '$scratch/right'" \
  diff "diff -rq '$scratch/left' '$scratch/right'"

figure_header
figure "byte-by-byte compare of two trees of $files files (diff -rq)" "$(median "$scratch/times.quendral")" \
  "$(median "$scratch/times.diff")" 1 ms ratio 1
