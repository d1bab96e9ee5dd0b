#!/bin/sh
# Listing archives through Quendral's own readers
# (bench/archive/archive_list_driver.cpp: list_archive_members, as the
# panels list an archive) next to the tools people list them with, in the
# same rounds (one run of each in turn, medians):
#   - a tar.gz of about 1 GB the first time (no listing cache) beside
#     `tar tzf` (goal: at most its time), then again from the listing cache
#     (goal: 50 ms or less);
#   - a zip of 100,000 members beside `7zz l` and `unzip -l` (no goal).
# The archives are made here and kept in DIR. Builds the release driver
# first. Not run in CI.
#
#   sh bench/archive_list.sh [--dir DIR] [--runs N] [--files N] [--members N]
#
# --files    files of about 1 MB in the tar.gz (default 1000)
# --members  members of the zip (default 100000)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
runs=5
files=1000
members=100000
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --members) members=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" 7zip unzip zip python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_archive_list_driver -j2 >/dev/null
driver="$build/bench/quendral_archive_list_driver"

work="$dir/quendral-archive-list-bench"
mkdir -p "$work"
# The driver's listing cache lies in a cache folder of its own.
export XDG_CACHE_HOME="$work/cache"

big="$work/big-$files.tar.gz"
if [ ! -f "$big" ]; then
  mkdir -p "$work/big"
  # Files of about 1 MB of text that compresses as source code does.
  python3 - "$work/big" "$files" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz_") for _ in range(rng.randint(2, 12))) for _ in range(5000)]
for i in range(files):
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

zip_file="$work/many-$members.zip"
if [ ! -f "$zip_file" ]; then
  mkdir -p "$work/many"
  python3 - "$work/many" "$members" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(int(sys.argv[2])):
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
scratch=$(mktemp -d "$dir/quendral-archive-list-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
TURN_PREPARE="rm -rf '$XDG_CACHE_HOME'" take_turns "$runs" "$scratch/first" \
  quendral "'$driver' '$big'" tar "tar tzf '$big'"
"$driver" "$big" >/dev/null
take_turns 20 "$scratch/cached" quendral "'$driver' '$big'"
take_turns "$runs" "$scratch/zip" quendral "'$driver' '$zip_file'" 7zz "7zz l '$zip_file'" unzip "unzip -l '$zip_file'"
figure_header
figure "first listing, $files MB in a tar.gz (tar tzf)" "$(median "$scratch/first.quendral")" \
  "$(median "$scratch/first.tar")" 1 ms ratio 1
figure "listing again from the cache" "$(median "$scratch/cached.quendral")" "" 1 ms "at most" 50
figure "zip of $members members (7zz l)" "$(median "$scratch/zip.quendral")" "$(median "$scratch/zip.7zz")" 1 ms none 0
figure "zip of $members members (unzip -l)" "$(median "$scratch/zip.quendral")" "$(median "$scratch/zip.unzip")" 1 ms none 0
