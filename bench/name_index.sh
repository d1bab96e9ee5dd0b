#!/bin/sh
# Building the name index of a tree of about 1,000,000 paths beside
# `find TREE -xdev > /dev/null`, in the same rounds (one run of each in
# turn, medians), warm; then the memory the built index holds. Not run in CI.
#
#   sh bench/name_index.sh [--dir DIR] [--runs N] [--top N]
#
# --top  folders of about 10,000 paths in the tree (default 100)
#
# The tree is the one of bench/search.sh (bench/index/name_search_driver.cpp
# makes it: 100 x 100 folders of 99 files). The driver
# (bench/index/name_index_driver.cpp) builds the index in-process: each
# side's time is one process from its start to its exit, the walk and what
# it makes of it (find: the paths printed; the driver: the index with its
# folded names and block filter). The pool module is built beside the
# driver, as the program has it: a tree too large for one thread is walked
# on the pool, a small one never opens the module.
#
# Goals: the build takes no longer than find; the index held afterwards takes
# at most 64 bytes per path (resident size after the build and a heap trim,
# less before). The driver runs with the program's heap settings.
#
# Measured 2026-12-13 (8 CPUs, load average about 1.5; Debian 12, ext4),
# 10 runs each, warm:
#   1,000,101 paths       name index build 175.3 ms ± 18.2 (152.2 … 202.5)
#                         find -xdev       412.3 ms ± 20.8 (393.6 … 452.8)
#   held afterwards       52.4 bytes per path (entries 12 bytes, names and
#                         their lower-case copy 17.3 bytes each, the block
#                         filter of the lower-case names about 4.8)
# The walk gathers names of up to 20 bytes inside its tree nodes and writes
# the large subtrees into the index side by side; with a heap string per
# name and the entries appended one by one it had taken about as long as find.
# A tree that looks smaller than 30,000 paths is written straight from a
# depth-first walk on one thread, with no tree of nodes gathered: at
# --top 2 (20,003 paths) 2026-12-16, load average about 6, 41 rounds, the
# build took 0.99 to 1.05 x find's time (gathering the tree first: 1.14 to
# 1.32 x in the same rounds). Nearly all its page faults are now the
# index's own arrays (about 215 of some 237, at about 25 us a fault on
# this virtual machine).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
runs=10
top=100
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_name_search_driver quendral_name_index_driver quendral_pool
names="$here/build/bench/bench/quendral_name_search_driver"
driver="$here/build/bench/bench/quendral_name_index_driver"

scratch=$(mktemp -d "$dir/quendral-name-index-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# The tree is made once and kept in the bench cache (bench/cached.sh), the
# same one bench/search.sh reads.
make_tree() { "$names" make "$1" "$top"; }
tree=$(cached "name-tree-$top" make_tree)
echo "find sees $(find "$tree" -xdev | wc -l) paths" >&2

take_turns 3 "$scratch/warm" build "$driver build $tree" find "find $tree -xdev"
take_turns "$runs" "$scratch/times" build "$driver build $tree" find "find $tree -xdev"
# The driver prints "entries N  build S s  threads N  resident before B MiB,
# after A MiB  P bytes per path" first.
held=$("$driver" memory "$tree")
echo "$held"
per_path=$(echo "$held" | awk '/bytes per path/ { print $(NF - 3) }')
figure_header
figure "name index build, $top x 10,000 paths (find)" "$(median "$scratch/times.build")" \
  "$(median "$scratch/times.find")" 1 ms ratio 1
figure "held afterwards, bytes per path" "$per_path" "" 1 B "at most" 64
