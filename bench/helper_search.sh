#!/bin/sh
# Name search through the search helper, as a client asks it, beside
# plocate in the same run. Not run in CI.
#
#   sh bench/helper_search.sh [--dir DIR] [--runs N] [--rounds N] [--top N]
#
# --top  folders of about 10,000 paths in the tree (default 100)
#
# A tree of about 1,000,000 paths (bench/index/name_search_driver.cpp makes
# it) is the helper's only name root (`quendral --index-helper` with a home of
# its own, words in files off) and plocate's database. Once the helper says
# "ready", a client driver (bench/helper/helper_search_driver.cpp: index.addr,
# the hello, one `search` for every hit, each path written out; linked whole,
# so that its start is a small client's and not the loading of libraries) and
# `plocate -d DB -b WORD` take turns, output to /dev/null, for a rare name
# (10 hits) and a common one (about 16,500 hits).
#
# The four commands run in several rounds (each with its load average), each
# round's medians are printed, and the figures are the medians of all runs.
#
# Goals: the rare name in no more than plocate's time, the common one in half
# of it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
runs=20
rounds=3
top=100
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" plocate
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j 2 --target quendral quendral_name_search_driver quendral_helper_search_driver
program="$here/build/bench/app/quendral"
names="$here/build/bench/bench/quendral_name_search_driver"
client="$here/build/bench/bench/quendral_helper_search_driver"

scratch=$(mktemp -d "$dir/quendral-helper-search-bench-XXXXXX")
cache="$scratch/home/cache/quendral"
trap '"$client" "$cache" --leave 2>/dev/null || true; rm -rf "$scratch"' EXIT INT TERM

# The tree and plocate's database of it are made once and kept in the bench
# cache (bench/cached.sh); nothing here writes into the tree.
make_tree() { "$names" make "$1" "$top"; }
make_db() { updatedb.plocate -U "$tree" -o "$1" --prunepaths '' --prunenames '' --prunefs ''; }
tree=$(cached "name-tree-$top" make_tree)
db=$(cached "name-tree-$top.plocate.db" make_db)

mkdir -p "$scratch/home/config/quendral" "$cache"
printf '[search]\ntext = false\nname_roots = ["%s"]\n' "$tree" > "$scratch/home/config/quendral/config.toml"
env -i HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/cache" XDG_CONFIG_HOME="$scratch/home/config" \
  XDG_DATA_HOME="$scratch/home/data" PATH=/usr/bin:/bin \
  "$program" --index-helper --stay </dev/null >/dev/null 2>>"$cache/helper.log" &
"$client" "$cache" --ready

for word in quokka report; do
  echo "hits of $word: helper $("$client" "$cache" "$word" | wc -l), plocate $(plocate -d "$db" -b "$word" | wc -l)"
done
# Each side's share: the helper's own search ("micros" of its reply), the
# rest of the exchange (ranking, writing and sending the reply, receiving
# it), the client's reading of the line and its writing of the paths.
for word in quokka report; do
  for i in 1 2 3; do "$client" "$cache" "$word" --times 2>&1 >/dev/null; done
done
take_turns 3 "$scratch/warm" quokka "$client $cache quokka" report "$client $cache report"
round=1
while [ "$round" -le "$rounds" ]; do
  echo "round $round, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -f "$scratch"/round.*
  take_turns "$runs" "$scratch/round" \
    helper-quokka "$client $cache quokka" plocate-quokka "plocate -d $db -b quokka" \
    helper-report "$client $cache report" plocate-report "plocate -d $db -b report"
  for name in helper-quokka plocate-quokka helper-report plocate-report; do
    printf '  %-15s median %8.1f ms\n' "$name" "$(median "$scratch/round.$name")"
    cat "$scratch/round.$name" >>"$scratch/all.$name"
  done
  round=$((round + 1))
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
figure_header
figure "helper search, quokka, 10 hits (plocate -b)" "$(median "$scratch/all.helper-quokka")" \
  "$(median "$scratch/all.plocate-quokka")" 1 ms ratio 1
figure "helper search, report (plocate -b)" "$(median "$scratch/all.helper-report")" \
  "$(median "$scratch/all.plocate-report")" 1 ms ratio 0.5
