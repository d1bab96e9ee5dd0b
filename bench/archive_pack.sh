#!/bin/sh
# The memory of packing a large folder as the user does it (the folder
# selected, Alt+F5: the file-operation job, through
# bench/archive/archive_pack_driver.cpp): the peak resident memory of each
# run, for each kind asked for. Goal: at most 64 MiB in every run, however
# large the folder. Builds the release driver first. Not run in CI.
#
#   sh bench/archive_pack.sh [--dir DIR] [--bytes N] [--runs N] [--kinds "zip tar.gz ..."]
#
# Defaults: a folder of 1.2 GB (four files of 256 MiB and 1,000 of 200 KiB,
# text that compresses as prose does), 10 runs, zip and tar.gz (7z and
# tar.xz take minutes a run: ask for them with --kinds).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

dir=${TMPDIR:-/tmp}
bytes=1200000000
runs=10
kinds="zip tar.gz"
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quendral_archive_pack_driver >/dev/null
driver="$build/bench/quendral_archive_pack_driver"

scratch=$(mktemp -d "$dir/quendral-archive-pack-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"

echo "Making a folder of $bytes bytes in $scratch" >&2
mkdir -p "$scratch/folder/small"
big=$((bytes * 7 / 8 / 4))
small=$(((bytes - 4 * big) / 1000))
for i in 1 2 3 4; do
  head -c $((big * 3 / 4 + 4096)) /dev/urandom | base64 -w 76 | head -c "$big" >"$scratch/folder/big$i"
done
(cd "$scratch/folder/small" && head -c $((small * 1000 * 3 / 4 + 4096)) /dev/urandom | base64 -w 76 |
  head -c $((small * 1000)) | split -b "$small" -a 4 -d - s)

printf '%-8s %6s %10s %12s %6s\n' kind run seconds "peak KiB" met
for kind in $kinds; do
  worst=0
  r=1
  while [ "$r" -le "$runs" ]; do
    rm -f "$scratch/pack.$kind"
    out=$("$driver" "$scratch/pack.$kind" "$scratch/folder")
    seconds=${out%% s*}
    peak=$(echo "$out" | sed 's/.*peak \([0-9]*\) KiB/\1/')
    [ "$peak" -gt "$worst" ] && worst=$peak
    printf '%-8s %6s %10s %12s %6s\n' "$kind" "$r" "$seconds" "$peak" "$([ "$peak" -le 65536 ] && echo yes || echo no)"
    r=$((r + 1))
  done
  printf '%-8s %6s %10s %12s %6s\n' "$kind" worst - "$worst" "$([ "$worst" -le 65536 ] && echo yes || echo no)"
done
