#!/bin/sh
# Copying out of archives next to the tools a user would reach for, each set
# in one hyperfine run: the last member of a tar.gz (with the listing cache
# and seek file a first listing leaves) against `tar -xzf big.tar.gz MEMBER`,
# and a whole zip of many files against `unzip -q`. Builds the release
# driver (bench/archive/archive_copy_driver.cpp) first. Not run in CI.
#
#   sh bench/archive_copy.sh [--dir DIR] [--tar-bytes N] [--files N] [--runs N]
#
# Goal: the tar.gz member in at most 1/20 of tar's time; the zip no slower
# than unzip -q (defaults: a 1 GiB tar.gz, a 1 GiB zip of 10,000 files).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

dir=${TMPDIR:-/tmp}
tar_bytes=1073741824
files=10000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --tar-bytes) tar_bytes=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" hyperfine
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_archive_copy_driver
driver="$here/build/bench/bench/quendral_archive_copy_driver"

scratch=$(mktemp -d "$dir/quendral-archive-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export XDG_CACHE_HOME="$scratch/cache"
mkdir -p "$scratch/src/data" "$scratch/zipsrc" "$scratch/out"

echo "Making the data in $scratch" >&2
# The tar: 64 MiB parts of bytes that compress a little, then the member.
part=67108864
n=$((tar_bytes / part))
i=0
while [ "$i" -lt "$n" ]; do
  head -c "$part" /dev/urandom | base64 -w 0 | head -c "$part" >"$scratch/src/data/part$i"
  i=$((i + 1))
done
head -c 1048576 /dev/urandom >"$scratch/src/data/zz-last"
(cd "$scratch/src" && tar -czf "$scratch/big.tar.gz" data)
# The zip: files of tar_bytes / files bytes each.
each=$((tar_bytes / files))
(cd "$scratch/zipsrc" && head -c "$tar_bytes" /dev/urandom | base64 -w 0 | head -c "$tar_bytes" |
  split -b "$each" -a 5 -d - f && zip -q -r "$scratch/big.zip" .)
# The first listing leaves the listing cache and the seek file.
"$driver" "$scratch/big.tar.gz" data/zz-last "$scratch/out/warm"
sync

hyperfine --warmup 1 --runs "$runs" --prepare "rm -rf '$scratch/out/m' '$scratch/out/data'" \
  --command-name "quendral: last member of big.tar.gz" "'$driver' '$scratch/big.tar.gz' data/zz-last '$scratch/out/m'" \
  --command-name "tar -xzf big.tar.gz data/zz-last" "cd '$scratch/out' && tar -xzf '$scratch/big.tar.gz' data/zz-last"
hyperfine --warmup 1 --runs "$runs" --prepare "rm -rf '$scratch/out/z' && sync" \
  --command-name "quendral: whole big.zip" "'$driver' '$scratch/big.zip' - '$scratch/out/z'" \
  --command-name "unzip -q big.zip" "unzip -q '$scratch/big.zip' -d '$scratch/out/z'"
