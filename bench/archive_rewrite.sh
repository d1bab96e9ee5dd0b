#!/bin/sh
# Rewriting an archive through Quendral's own writer
# (bench/archive/archive_rewrite_driver.cpp: create_archive_locked, as a
# delete inside an archive does it) beside `7zz d` on a copy of the same
# archive, in the same rounds (one run of each in turn, medians): deleting
# one member of a zip of about 1 GB holding 10,000 files (goal: no slower
# than 7zz), then the peak resident size of each (goal: 64 MiB or less
# whatever the archive's size). The archive is made here. Builds the
# release driver first. Not run in CI.
#
#   sh bench/archive_rewrite.sh [--dir DIR] [--runs N] [--files N]
#
# --files  files of 100 KiB in the zip (default 10000)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
runs=5
files=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" 7zip zip time python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_archive_rewrite_driver -j2 >/dev/null
driver="$build/bench/quendral_archive_rewrite_driver"

work="$dir/quendral-archive-rewrite-bench"
mkdir -p "$work"
export XDG_CACHE_HOME="$work/cache"

big="$work/big-$files.zip"
if [ ! -f "$big" ]; then
  mkdir -p "$work/big"
  # Files of 100 KiB that do not compress: 10,000 make about 1 GB of zip.
  python3 - "$work/big" "$files" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(int(sys.argv[2])):
    d = os.path.join(root, "d%02d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.bin" % i), "wb") as f:
        f.write(rng.randbytes(102400))
PY
  (cd "$work" && zip -q -0 -r "$big" big)
  rm -rf "$work/big"
fi
echo "zip: $(stat -c %s "$big") bytes, $(unzip -Z1 "$big" | wc -l) members"

copy="$work/copy.zip"
# A member from the middle of the archive.
member=$(unzip -Z1 "$big" | grep -v '/$' | awk -v n="$files" 'NR == int(n / 2) + 1 { print; exit }')
rm -f "$work"/times.*
# Each run starts from a copy settled on the disk, as a user's archive is:
# unwritten, the fresh copy (about 1 GB at the default size) would go to the
# disk in the timed run of whichever side flushes anything.
TURN_PREPARE="cp '$big' '$copy' && sync" take_turns "$runs" "$work/times" \
  quendral "'$driver' '$copy' '$member'" 7zz "7zz d -bd '$copy' '$member'"

: >"$work/rss.quendral"; : >"$work/rss.7zz"
for round in 1 2 3; do
  cp "$big" "$copy"
  /usr/bin/time -f %M "$driver" "$copy" "$member" 2>&1 >/dev/null | tail -1 >>"$work/rss.quendral"
  cp "$big" "$copy"
  /usr/bin/time -f %M 7zz d -bd "$copy" "$member" 2>&1 >/dev/null | tail -1 >>"$work/rss.7zz"
done
rm -f "$copy"
figure_header
figure "delete one member of $files (7zz d)" "$(median "$work/times.quendral")" "$(median "$work/times.7zz")" \
  1000 s ratio 1
figure "peak resident, the delete (7zz d)" "$(median "$work/rss.quendral")" "$(median "$work/rss.7zz")" \
  1024 MiB "at most" 64
