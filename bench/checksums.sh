#!/bin/sh
# Speed of the checksum work next to Debian's own tools, each pair in the
# same rounds (one run of each in turn, medians) over the same files, read
# from the page cache:
#   - making SHA256SUMS of 1,000 files of 1 MiB (1 GiB in all) with the
#     checksum-list maker, next to `sha256sum` over the same files;
#   - BLAKE3 of one 1 GiB file read in 1 MiB blocks as the jobs read, and
#     of the same file mapped into memory as b3sum reads it (the hash
#     alone), next to `b3sum --num-threads 1`.
# Builds the release driver first (bench/checksums/sums_driver.cpp). Not run
# in CI.
#
#   sh bench/checksums.sh [--dir DIR] [--files N] [--big-bytes N] [--runs N]
#
# Goals: the list in no more time than sha256sum; BLAKE3 at 0.8 times the
# throughput of single-threaded b3sum or better (at most 1.25 times its time).
#
# Measured on a shared machine (Debian 12, 8 CPUs with AVX-512 and SHA-NI,
# load average 8 to 27 from other builds), 8 to 10 runs each:
#   SHA256SUMS, 1,000 x 1 MiB   quendral 1.02-1.05 s   sha256sum 4.1-5.0 s  (4-4.8x)
#   BLAKE3, 1 GiB, 1 MiB reads  quendral 446-624 ms   b3sum 358-486 ms     (0.78-0.94x)
#   BLAKE3, 1 GiB, mapped       quendral 452-586 ms   b3sum 458-486 ms     (0.83-1.01x)
# The hashing itself costs what b3sum's does (user time 232 against 237 ms
# per GiB on a quieter run); the rest is read() copying out of the page
# cache, which b3sum avoids by mapping the file. A file that shrinks while
# it is mapped kills the reader, so the jobs read. Under BLAKE3 each whole
# 1 MiB block is a subtree of the hash on its own: the job's two threads
# each read a block and hash it in the cache of the core that read it, and
# the subtrees are joined in order (core/checksums/block_io.cpp). A second
# core taken by another program takes the overlap away: then the reads
# cost the copy on top of the hash. 128 MiB, 21 rounds, load 4 to 5:
# two cores 51.7 ms against b3sum's 60.8 (0.85x); one core (taskset -c 2
# around both) 74.9 against 59.9 (1.25x).
# The mapped driver fills the mapping's page tables in one call before it
# hashes (MADV_POPULATE_READ). On this machine, a virtual one, the first
# touch of each 4 KiB page of a new mapping costs about 2 us whoever makes
# it, twice the hashing of the page: of 128 MiB mapped, some 65 ms are the
# touching and 32 ms the hash, so the mapped line mostly weighs the
# mapping. 31 rounds of 128 MiB, load average 7: quendral 148 ms, b3sum
# 149 ms (0.99x); 165 ms (1.11x) with the pages faulted in one by one.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
files=1000
big_bytes=1073741824
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --big-bytes) big_bytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh"
# The peer, a test package, which the call above leaves out.
sh "$here/scripts/install-deps.sh" b3sum
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_sums_driver
driver="$here/build/bench/bench/quendral_sums_driver"

scratch=$(mktemp -d "$dir/quendral-sums-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir "$scratch/files"
echo "Making the data in $scratch" >&2
(cd "$scratch/files" && head -c $((files * 1048576)) /dev/urandom | split -b 1048576 -a 4 -d - f)
head -c "$big_bytes" /dev/urandom >"$scratch/big"
# Into the page cache, so that both sides read from memory.
cat "$scratch/files/"* "$scratch/big" >/dev/null

TURN_PREPARE="rm -f '$scratch'/files/SHA256SUMS*" take_turns "$runs" "$scratch/list" \
  quendral "'$driver' make '$scratch/files' sha256" \
  sha256sum "cd '$scratch/files' && sha256sum -- f* >'$scratch/sha256sum.out'"
rm -f "$scratch"/files/SHA256SUMS*
"$driver" make "$scratch/files" sha256
(cd "$scratch/files" && sha256sum --quiet -c SHA256SUMS) || { echo "SHA256SUMS does not check" >&2; exit 1; }

take_turns "$runs" "$scratch/blake3" \
  reads "'$driver' hash '$scratch/big' blake3" \
  mapped "'$driver' mapped '$scratch/big' blake3" \
  b3sum "b3sum --num-threads 1 '$scratch/big'"
ours=$("$driver" hash "$scratch/big" blake3 | cut -c1-64)
mapped=$("$driver" mapped "$scratch/big" blake3 | cut -c1-64)
theirs=$(b3sum --no-names "$scratch/big")
[ "$ours" = "$theirs" ] && [ "$mapped" = "$theirs" ] || { echo "the BLAKE3 digests differ" >&2; exit 1; }

big_mib=$((big_bytes / 1048576))
figure_header
figure "SHA256SUMS of $files files of 1 MiB (sha256sum)" "$(median "$scratch/list.quendral")" \
  "$(median "$scratch/list.sha256sum")" 1 ms ratio 1
figure "BLAKE3, $big_mib MiB, 1 MiB reads (b3sum)" "$(median "$scratch/blake3.reads")" \
  "$(median "$scratch/blake3.b3sum")" 1 ms ratio 1.25
figure "BLAKE3, $big_mib MiB, mapped (b3sum)" "$(median "$scratch/blake3.mapped")" \
  "$(median "$scratch/blake3.b3sum")" 1 ms ratio 1.25
