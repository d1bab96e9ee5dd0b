#!/bin/sh
# Listing archives through Quendral's own readers
# (bench/archive/archive_list_driver.cpp: list_archive_members, as the
# panels list an archive) next to the tools people list them with, in the
# same hyperfine runs:
#   - a tar.gz of about 1 GB the first time (no listing cache) beside
#     `tar tzf`, then again from the listing cache (goal: 50 ms or less);
#   - a zip of 100,000 members beside `7zz l` and `unzip -l`.
# The archives are made here. Builds the release driver first. Not run in CI.
#
#   sh bench/archive_list.sh [--dir DIR] [--runs N]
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

sh "$here/scripts/install-deps.sh" hyperfine 7zip unzip zip python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_archive_list_driver -j2 >/dev/null
driver="$build/bench/quendral_archive_list_driver"

work="$dir/quendral-archive-list-bench"
mkdir -p "$work"
# The driver's listing cache lies in a cache folder of its own.
export XDG_CACHE_HOME="$work/cache"

big="$work/big.tar.gz"
if [ ! -f "$big" ]; then
  mkdir -p "$work/big"
  # 1,000 files of about 1 MB of text that compresses as source code does.
  python3 - "$work/big" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz_") for _ in range(rng.randint(2, 12))) for _ in range(5000)]
for i in range(1000):
    d = os.path.join(root, "d%02d" % (i // 50))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%04d.txt" % i), "w") as f:
        size = 0
        while size < 1_000_000:
            line = " ".join(rng.choice(words) for _ in range(10)) + "\n"
            f.write(line)
            size += len(line)
PY
  tar -C "$work" -czf "$big" big
  rm -rf "$work/big"
fi
echo "tar.gz: $(stat -c %s "$big") bytes"

zip_file="$work/many.zip"
if [ ! -f "$zip_file" ]; then
  mkdir -p "$work/many"
  python3 - "$work/many" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(100000):
    d = os.path.join(root, "d%03d" % (i // 1000))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "m%06d.txt" % i), "w") as f:
        f.write("member %d\n" % i)
PY
  (cd "$work" && zip -qr "$zip_file" many)
  rm -rf "$work/many"
fi
echo "zip: $(stat -c %s "$zip_file") bytes, $(unzip -Z1 "$zip_file" | wc -l) members"

# The first listing decompresses the whole archive: the cache is cleared
# before every run.
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 0 --runs "$runs" --export-json "$work/first.json" \
  --prepare "rm -rf $XDG_CACHE_HOME" \
  -n "quendral (first)" "$driver $big" \
  -n "tar tzf" "tar tzf $big"
python3 - "$work/first.json" <<'PY'
import json, statistics, sys
median = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
for name, s in median.items():
    print(f"  {name}: median {s:.3f} s")
print(f"  first listing / tar tzf: {median['quendral (first)'] / median['tar tzf']:.2f} (goal: 1.00 or less)")
PY
"$driver" "$big" >/dev/null
hyperfine --warmup 1 --runs 20 -n "quendral (cached)" "$driver $big"
hyperfine --warmup 1 --runs "$runs" \
  -n quendral "$driver $zip_file" \
  -n "7zz l" "7zz l $zip_file" \
  -n "unzip -l" "unzip -l $zip_file"
