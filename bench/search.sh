#!/bin/sh
# Name search and the find request, in-process, beside plocate in the same
# run. Not run in CI.
#
#   sh bench/search.sh [--dir DIR] [--runs N] [--top N]
#
# --top  folders of about 10,000 paths in the tree (default 100)
#
# Names: a tree of about 1,000,000 paths (bench/index/name_search_driver.cpp
# makes it) is indexed by the driver once and by updatedb.plocate; then a rare
# name (10 hits) and a common one (about 16,500 hits) are searched warm, every
# hit path written to /dev/null: `name_search` in the driver (its own runs,
# in-process), and `plocate -d DB -b WORD`, the two words taking turns.
# Words in files: 20,000 stored texts; `handle_find` (kind in_files, 50 rows)
# against the two statements it runs, raw on the same store, for a rare and a
# common word.
#
# Goals: the rare name in no more than plocate's time, the common one in half
# of it; handle_find within 2 ms of the raw statements. The names goal is
# meant for the search helper answering its client; the driver measures the
# search itself, without the helper's request and reply.
#
# Measured 2026-12-12 on a busy machine (8 CPUs shared with other builds,
# load average about 25; Debian 12, ext4), 20 runs each:
#   names, 1,000,101 entries     name_search (median)   plocate -b (mean ± σ)
#     quokka (10 hits)            5.1 ms (fastest 2.1)    7.6 ms ± 6.9 (min 2.6)
#     report (16,502 hits)       20.8 ms (fastest 14.3) 147.5 ms ± 46.8 (min 97.0)
#   words, 20,000 texts          handle_find - raw statements (median of the
#                                differences, three runs of 30)
#     quokka (10 texts)          +0.03 to +0.04 ms (0.2 ms against 0.17 ms)
#     kax (20,000 texts)         -2.3 to +3.0 ms (about 65 ms both): within the
#                                noise of the load; the hits are ranked through
#                                a map of their paths, not by comparing each
#                                with each
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
runs=20
top=100
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" plocate
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_name_search_driver quendral_find_driver
names="$here/build/bench/bench/quendral_name_search_driver"
find="$here/build/bench/bench/quendral_find_driver"

scratch=$(mktemp -d "$dir/quendral-search-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# The tree and plocate's database of it are made once and kept in the bench
# cache (bench/cached.sh); nothing here writes into the tree.
make_tree() { "$names" make "$1" "$top"; }
make_db() { updatedb.plocate -U "$tree" -o "$1" --prunepaths '' --prunenames '' --prunefs ''; }
tree=$(cached "name-tree-$top" make_tree)
db=$(cached "name-tree-$top.plocate.db" make_db)

# "name_search WORD hits N total N  median MS ms  fastest MS ms  mean MS ms"
"$names" search "$tree" "$runs" quokka report | tee "$scratch/names"
take_turns 3 "$scratch/warm" quokka "plocate -d $db -b quokka" \
  report "plocate -d $db -b report"
take_turns "$runs" "$scratch/plocate" quokka "plocate -d $db -b quokka" \
  report "plocate -d $db -b report"
echo "plocate hits: quokka $(plocate -d "$db" -b quokka | wc -l)," \
  "report $(plocate -d "$db" -b report | wc -l)"

mkdir "$scratch/store"
# "find WORD in_files N of N  handle_find MS ms  raw statements MS ms  (…)"
"$find" "$scratch/store" "$runs" quokka kax | tee "$scratch/find"
name_median() { awk -v w="$1" '$2 == w { print $8 }' "$scratch/names"; }
figure_header
figure "name search, quokka (plocate -b)" "$(name_median quokka)" "$(median "$scratch/plocate.quokka")" 1 ms ratio 1
figure "name search, report (plocate -b)" "$(name_median report)" "$(median "$scratch/plocate.report")" 1 ms ratio 0.5
# handle_find's figure is the raw statements' median plus the median of the
# differences of the two in each round (the driver runs them one after the
# other in every round): the goal is a difference of 2 ms, and two medians
# taken apart differ by more than that on a loaded machine over a common
# word (some 55 ms each) when the rounds do not.
for word in quokka kax; do
  set -- $(awk -v w="$word" '$2 == w { d = $18; sub(/^\+/, "", d); print $12 + d, $12 }' "$scratch/find")
  figure "find in files, $word (raw statements)" "$1" "$2" 1 ms plus 2
done
