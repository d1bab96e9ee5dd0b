#!/bin/sh
# Rewriting an archive through Quendral's own writer
# (bench/archive/archive_rewrite_driver.cpp: create_archive_locked, as a
# delete inside an archive does it) beside `7zz d` on a copy of the same
# archive, in the same hyperfine run: deleting one member of a zip of about
# 1 GB holding 10,000 files (goal: no slower than 7zz), then the peak
# resident size of each (goal: 64 MiB or less whatever the archive's size).
# The archive is made here. Builds the release driver first. Not run in CI.
#
#   sh bench/archive_rewrite.sh [--dir DIR] [--runs N]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

dir=${TMPDIR:-/tmp}
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" hyperfine 7zip zip time python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_archive_rewrite_driver -j2 >/dev/null
driver="$build/bench/quendral_archive_rewrite_driver"

work="$dir/quendral-archive-rewrite-bench"
mkdir -p "$work"
export XDG_CACHE_HOME="$work/cache"

big="$work/big.zip"
if [ ! -f "$big" ]; then
  mkdir -p "$work/big"
  # 10,000 files of 100 KiB that do not compress: about 1 GB of zip.
  python3 - "$work/big" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(10000):
    d = os.path.join(root, "d%02d" % (i // 100))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%05d.bin" % i), "wb") as f:
        f.write(rng.randbytes(102400))
PY
  (cd "$work" && zip -q -0 -r "$big" big)
  rm -rf "$work/big"
fi
echo "zip: $(stat -c %s "$big") bytes, $(unzip -Z1 "$big" | wc -l) members; load: $(cut -d' ' -f1-3 /proc/loadavg)"

copy="$work/copy.zip"
member="big/d50/f05000.bin"
hyperfine --warmup 1 --runs "$runs" \
  --prepare "cp $big $copy" \
  --export-json "$work/times.json" \
  -n "quendral delete" "$driver $copy $member" \
  -n "7zz d" "7zz d -bd $copy $member"
python3 - "$work/times.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %s: %.3f s (min %.3f, max %.3f, %d runs)" % (r["command"], r["median"], r["min"], r["max"], len(r["times"])))
PY

for round in 1 2 3; do
  cp "$big" "$copy"
  q=$(/usr/bin/time -f %M "$driver" "$copy" "$member" 2>&1 >/dev/null | tail -1)
  cp "$big" "$copy"
  s=$(/usr/bin/time -f %M 7zz d -bd "$copy" "$member" 2>&1 >/dev/null | tail -1)
  echo "peak resident size, round $round: quendral ${q} KiB, 7zz ${s} KiB"
done
rm -f "$copy"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
