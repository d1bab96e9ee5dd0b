#!/bin/sh
# Copy speed and memory of Quendral's copy engine next to `cp -a`, in one
# hyperfine run per data set: one large file (2 GiB) and one folder of
# 100,000 small files. Builds the release copy driver first
# (bench/fs/copy_driver.cpp: the engine as a job runs it for one item);
# installs hyperfine from Debian when it is missing. Not run in CI.
#
#   sh bench/copy.sh [--dir DIR] [--big-bytes N] [--files N] [--runs N]
#                    [-- extra hyperfine options, e.g. --export-markdown out.md]
#
# --dir        where the scratch folder goes (default: $TMPDIR or /tmp); the
#              source and the copies share this one file system
# --big-bytes  size of the large file (default 2147483648)
# --files      number of small files (default 100000, 1 KiB each)
# --runs       timed runs per command (default 5)
#
# Goal: within 10 % of cp for the large file, no slower than cp -a for the
# small files, and a peak RSS that does not grow with the file size (the
# engine holds at most one 1 MiB buffer per file).
#
# Measured 2026-12-12 on a quiet machine (Debian 12, kernel 6.18, ext4 on a
# virtio disk, 8 CPUs), 3 runs each, `sync` before every run:
#   2 GiB file        engine 0.51 s ± 0.05   cp -a 0.62 s ± 0.29
#   100,000 x 1 KiB   engine 4.17 s ± 0.08   cp -a 4.13 s ± 0.12   (1.01 ± 0.03)
#   peak RSS          engine 5.7 MiB (big), 9.8 MiB (small); cp -a 2.1 / 8.2 MiB
# Measured 2026-12-13 on the shared machine under load (load average 11-24
# on 8 CPUs), 5 runs each, the engine before and after one change beside
# cp -a in one hyperfine run (100,000 x 1 KiB):
#   engine before 5.05 s ± 0.99 (3.69-6.00)   engine now 2.58 s ± 0.33
#   (2.31-3.06)   cp -a 2.76 s ± 0.32 (2.39-3.24)
# and this script, same day, heavier load: 2 GiB engine 3.78 s ± 1.05, cp -a
# 2.70 s ± 0.76 (the large-file route was not changed; the lead's earlier
# run gave 0.98 s against 1.00 s); 100,000 x 1 KiB engine 5.86 s ± 1.11,
# cp -a 5.65 s ± 0.84 (1.04 ± 0.25); peak RSS 4.1 / 8.0 MiB against cp's
# 2.2 / 8.2 MiB. The change: a whole-folder copy writes into a staging
# folder nobody sees until it takes the target's name, so a small file
# there is created under its own name at once (exclusive, not following
# links) instead of as an unnamed file linked in through /proc, and every
# source entry is read through its open folder: 11 calls a file against
# cp's 16, where it had taken 15 and two path walks.
# Again after merging main, heavier load still (load average near 30, other
# developers' builds writing to the same disk), 5 runs, this script:
#   2 GiB file        engine 5.24 s ± 0.86 (4.01-6.29), system 1.84 s;
#                     cp -a 4.65 s ± 1.48 (3.37-6.82), system 1.61 s
#   100,000 x 1 KiB   engine 6.20 s ± 0.47 (5.61-6.68), system 2.02 s;
#                     cp -a 5.82 s ± 1.95 (2.83-8.16), system 1.96 s
#                     (1.07 ± 0.37)
#   peak RSS          engine 4.1 MiB (big), 7.9 MiB (small); cp -a 2.0 / 8.2 MiB
# The large file's extra time is the engine's fsync of the copy before it
# takes its name, which cp does not do.
# The large file's chunks go through copy_file_range (reading and writing
# each chunk had cost twice cp's system time). A file copied whole is
# written into an unnamed file and linked under its name when complete;
# with a temporary name and a rename per file the small files had taken
# 5.0 s against cp's 4.0 s.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

dir=${TMPDIR:-/tmp}
big_bytes=2147483648
files=100000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --big-bytes) big_bytes=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" hyperfine time

# Room for the sources and one copy of each, with 10 % to spare.
small_bytes=$((files * 4096 * 2))  # a small file takes at least one block
need_kib=$(((big_bytes * 2 + small_bytes) / 1024 * 11 / 10))
free_kib=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
  echo "$dir has $free_kib KiB free, the benchmark needs $need_kib KiB; try --dir, --big-bytes or --files" >&2
  exit 1
fi

sh "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_copy_driver
driver="$here/build/bench/bench/quendral_copy_driver"

scratch=$(mktemp -d "$dir/quendral-copy-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir "$scratch/src" "$scratch/out"

echo "Making the data in $scratch" >&2
head -c "$big_bytes" /dev/urandom >"$scratch/src/big"
mkdir "$scratch/src/small"
(cd "$scratch/src/small" && head -c $((files * 1024)) /dev/urandom | split -b 1024 -a 6 -d - f)
sync

# Both commands of a set in one run; the destination goes before every run.
compare() {
  name=$1
  shift
  hyperfine --warmup 1 --runs "$runs" --prepare "rm -rf '$scratch/out/$name' && sync" "$@" \
    --command-name "quendral copy engine ($name)" "'$driver' '$scratch/src/$name' '$scratch/out/$name'" \
    --command-name "cp -a ($name)" "cp -a '$scratch/src/$name' '$scratch/out/$name'"
}
# Peak RSS of one copy of set $1 by the command that follows, in KiB.
peak_rss() {
  set_name=$1
  shift
  rm -rf "$scratch/out/$set_name"
  sync
  /usr/bin/time -v "$@" "$scratch/src/$set_name" "$scratch/out/$set_name" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

compare big "$@"
compare small "$@"
for set in big small; do
  engine=$(peak_rss "$set" "$driver")
  # The engine's own copy is checked against its source.
  if [ "$set" = big ]; then
    cmp -s "$scratch/src/big" "$scratch/out/big" || { echo "the copy of big differs" >&2; exit 1; }
  else
    diff -r "$scratch/src/small" "$scratch/out/small" >/dev/null || { echo "the copy of small differs" >&2; exit 1; }
  fi
  cp_rss=$(peak_rss "$set" cp -a)
  echo "peak RSS ($set): quendral copy engine $engine KiB, cp -a $cp_rss KiB"
done
