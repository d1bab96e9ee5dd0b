#!/bin/sh
# Making an empty folder like one of many small files: the sync of the
# folder compare (bench/sync/sync_driver.cpp: the plan through pinned
# folders, then the run that copies every entry, never over anything) next
# to `rsync -a`, in the same rounds (one run of each in turn, medians). Each
# turn starts from an empty target, made outside the timing. Builds the
# release driver first. Not run in CI.
#
#   sh bench/sync_folders.sh [--dir DIR] [--files N] [--runs N]
#
# --dir    where the trees go (default: /dev/shm when it is there, else
#          $TMPDIR or /tmp)
# --files  files of 1 KiB, a thousand to a folder (default 99000: a plan
#          stops at 100,000 steps, and a tree of 100,000 files holds 100
#          folders more, so 99,000 is the largest round tree it takes whole)
# --runs   timed runs per command (default 5)
#
# Goal: no slower than rsync -a.
#
# Measured 2026-12-15 on a shared, busy machine (Debian 12, 8 CPUs, seven
# builds beside it), 20,000 files on /dev/shm, 3 runs each:
#   quendral sync 1,422 ms   rsync -a 795 ms   (1.79 x: not met)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
[ -d /dev/shm ] && dir=/dev/shm
files=99000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
command -v rsync >/dev/null || { echo "rsync is needed (apt-get install rsync)" >&2; exit 2; }

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_sync_driver
driver="$here/build/bench/bench/quendral_sync_driver"

scratch=$(mktemp -d "$dir/quendral-sync-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir "$scratch/data"

# The tree is made once and kept in the bench cache (bench/cached.sh): both
# only read it.
make_tree() {
  python3 - "$1" "$files" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
body = bytes(range(256)) * 4
for n in range(files):
    folder = os.path.join(root, "d%04d" % (n // 1000))
    if n % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.bin" % n), "wb") as f:
        f.write(body)
PY
}
from=$(cached "sync-from-$files" make_tree)
find "$from" -type f -exec cat {} + >/dev/null  # warm, as a tree just made is

TURN_PREPARE="rm -rf '$scratch/to'; mkdir '$scratch/to'" take_turns "$runs" "$scratch/times" \
  quendral "XDG_DATA_HOME='$scratch/data' '$driver' '$from' '$scratch/to' >/dev/null" \
  rsync "rsync -a '$from/' '$scratch/to/'"

figure_header
figure "an empty folder made like one of $files files of 1 KiB (rsync -a)" "$(median "$scratch/times.quendral")" \
  "$(median "$scratch/times.rsync")" 1 ms ratio 1
