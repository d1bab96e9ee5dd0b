#!/bin/sh
# The memory of packing a large folder as the user does it (the folder
# selected, Alt+F5: the file-operation job, through
# bench/archive/archive_pack_driver.cpp): the peak resident memory of each
# run (the driver's own high-water mark, VmHWM), for every kind the pack
# offers. Goal: at most 64 MiB in every run, however large the folder.
# Builds the release driver first. Not run in CI.
#
#   sh bench/pack_memory.sh [--dir DIR] [--big-bytes N] [--small N]
#                           [--runs N] [--kinds "zip 7z tar ..."] [--written]
#
# The folder, made here under DIR (default $TMPDIR or /tmp) and removed at
# the end: one large file of --big-bytes (default 1,100,000,000) and
# --small files of 64 KiB (default 2,000) of text that compresses as prose
# does. The large file is sparse (it reads as zeros, so every compressor
# runs fast over it while its buffers and tables fill as they do with any
# data); --written writes it out as text instead, which takes the slow
# compressors minutes a run. 10 runs of each kind (zip, 7z, tar, tar.gz,
# tar.bz2, tar.xz, tar.zst by default).
#
# Prints one line a run (kind, run, seconds, peak KiB, met), then one line
# a kind: what, Quendral (the worst run), peer (-), ratio (-), goal, met
# or not.
#
# Measured 2026-12-14 on the shared machine (load average 17 to 20 on 8
# CPUs), 10 runs of each kind, the worst peak: zip 10.4 MiB, tar 8.6 MiB,
# tar.gz 8.9 MiB, tar.zst 9.6 MiB (the defaults); 7z 45.7 MiB and tar.xz
# 54.0 MiB (--big-bytes 100000000 --small 200: LZMA2's tables are full
# once 4 MiB have passed, and one run of the defaults gave the same 47.3
# and 55.5 MiB in about 190 s each); tar.bz2 11.8 MiB (the same smaller
# folder; one run of the defaults gave 13.2 MiB). Preset 6's 8 MiB window
# took xz itself 80 MiB on such data (`xz -6 -T1`), 41 MiB with the 4 MiB
# window the writers now use.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
big_bytes=1100000000
small=2000
runs=10
kinds="zip 7z tar tar.gz tar.bz2 tar.xz tar.zst"
written=no
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --big-bytes) big_bytes=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kinds) kinds=$2; shift 2 ;;
    --written) written=yes; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target quendral_archive_pack_driver >/dev/null
driver="$build/bench/quendral_archive_pack_driver"

scratch=$(mktemp -d "$dir/quendral-pack-memory-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"

echo "Making a folder of one $big_bytes-byte file ($([ "$written" = yes ] && echo written || echo sparse)) and $small files of 64 KiB in $scratch" >&2
mkdir -p "$scratch/folder/small"
if [ "$written" = yes ]; then
  head -c $((big_bytes * 3 / 4 + 4096)) /dev/urandom | base64 -w 76 | head -c "$big_bytes" >"$scratch/folder/big"
else
  truncate -s "$big_bytes" "$scratch/folder/big"
fi
(cd "$scratch/folder/small" && head -c $((small * 65536 * 3 / 4 + 4096)) /dev/urandom | base64 -w 76 |
  head -c $((small * 65536)) | split -b 65536 -a 5 -d - s)

goal_kib=65536
printf '%-8s %4s %9s %10s %s\n' kind run seconds "peak KiB" met
# The runs of a kind side by side, each writing a pack of its own: a peak
# is the run's own high-water mark, which does not depend on the moment,
# and one after the other the runs took 17 of the bench's 19 s (tar.xz
# some 2.5 s a run, 7z 1.6 s). The seconds of a run are then those of a
# shared machine: they are printed, not judged.
for kind in $kinds; do
  worst=0
  r=1
  pids=""
  while [ "$r" -le "$runs" ]; do
    rm -f "$scratch/pack.$r.$kind"
    # Folders of its own: runs that shared them took their turns one after
    # the other.
    mkdir -p "$scratch/run$r"
    XDG_CACHE_HOME="$scratch/run$r/cache" XDG_DATA_HOME="$scratch/run$r/data" XDG_CONFIG_HOME="$scratch/run$r/config" \
      "$driver" "$scratch/pack.$r.$kind" "$scratch/folder" >"$scratch/out.$r" &
    pids="$pids $!"
    r=$((r + 1))
  done
  for pid in $pids; do wait "$pid"; done
  r=1
  while [ "$r" -le "$runs" ]; do
    out=$(cat "$scratch/out.$r")
    rm -f "$scratch/pack.$r.$kind"
    seconds=${out%% s*}
    peak=$(echo "$out" | sed 's/.*peak \([0-9]*\) KiB/\1/')
    [ "$peak" -gt "$worst" ] && worst=$peak
    printf '%-8s %4s %9s %10s %s\n' "$kind" "$r" "$seconds" "$peak" "$([ "$peak" -le $goal_kib ] && echo met || echo "not met")"
    r=$((r + 1))
  done
  echo "$kind $worst" >>"$scratch/worst"
done
echo
figure_header
while read -r kind worst; do
  figure "peak resident, $kind, worst of $runs" "$worst" - 1024 MiB "at most" 64
done <"$scratch/worst"
