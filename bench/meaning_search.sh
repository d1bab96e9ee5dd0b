#!/bin/sh
# Search by meaning over 1,000,000 stored vectors of 384 components (ten a
# file, written once by the driver): a find of kind about with the index
# loaded and a stand-in embedder that answers at once, beside numpy's
# brute-force exact scoring of the same signed-byte matrix (every row's dot
# product with the query times its scale, the best 1,000 picked); and the
# sign-bit scan alone beside a plain read of its 48 MB of sign bits. Each
# round runs the driver (which alternates its three timings itself) and the
# numpy peer once, the order reversed every other round. Builds the release
# driver first. Not run in CI.
#
#   sh bench/meaning_search.sh [--dir DIR] [--rounds N] [--rows N] [--runs N]
#
# Goals: the find at most 20 ms and at most 0.2 times numpy's scoring; the
# scan at most twice the plain read.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
rounds=3
rows=1000000
runs=20
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j2 --target quendral_meaning_search_driver quendral_pool
driver="$here/build/bench/bench/quendral_meaning_search_driver"

scratch=$(mktemp -d "$dir/quendral-meaning-search-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
# The store is filled once and kept in the bench cache (bench/cached.sh);
# each run reads a copy of it, as opening a store may write to it.
fill() { "$driver" fill "$1" "$rows"; }
cp -a "$(cached "meaning-store-$rows" fill)" "$scratch/store"

take_turns "$rounds" "$scratch/times" \
  quendral "'$driver' time '$scratch/store' $runs >>'$scratch/quendral'" \
  numpy "/usr/bin/python3 '$here/bench/meaning/numpy_search.py' '$scratch/store' $runs >>'$scratch/numpy'"

figure_header
figure "find of kind about, $rows vectors (numpy exact)" \
  "$(median "$scratch/quendral" 2)" "$(median "$scratch/numpy")" 1 ms ratio 0.2
figure "find of kind about, $rows vectors" "$(median "$scratch/quendral" 2)" "" 1 ms "at most" 20
figure "sign-bit scan (plain read of the bits)" \
  "$(median "$scratch/quendral" 4)" "$(median "$scratch/quendral" 6)" 1 ms ratio 2
tail -n 1 "$scratch/quendral"
