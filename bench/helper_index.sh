#!/bin/sh
# The search helper indexing a tree of about 1,000,000 paths (or 4,000,000
# with --scale 4) beside
# `updatedb.plocate` on the same tree, in the same run, at the same nice
# level: build time, peak resident size, resident size when idle after the
# build, and the inotify watches the helper holds. Not run in CI.
#
#   sh bench/helper_index.sh [--dir DIR] [--build DIR] [--nice N] [--idle S]
#                            [--rounds N] [--scale N | --top N]
#
# --dir    where the tree and the helper's home are made (default $TMPDIR or
#          /tmp); a tree of 4,000,000 names needs as many free inodes
#          (`df -i`), more than /dev/shm has by default
# --build  a build folder holding app/quendral and
#          bench/quendral_name_search_driver; default: a Release build in
#          build/bench
# --nice   the nice level of both (default 10)
# --idle   seconds the helper stays idle before its resident size is read
#          (default 10)
# --rounds how many times each is timed, in turns (default 5): the build
#          time and the peak are the medians; the idle size and the watches
#          are those of the last round's helper
# --scale  the tree's size in millions of paths (default 1)
# --top    a smaller tree instead: N top folders of 100 folders of 99 empty
#          files (10,000 paths each), for a quick run; made once and kept
#          in the bench cache
#
# The tree is the one of bench/search.sh (100 x 100 folders of 99 files),
# N x 100 x 100 folders at --scale N; past 1 its files are empty, so that it
# takes inodes and folders' blocks but no block per file (about 0.3 GB at 4).
# The helper runs as the session's autostart starts it, with its own HOME
# and XDG folders, words in files off and the tree as its only name root;
# its build time is the time from its start until index.bin is written
# (the build and its save), its peak the kernel's VmHWM, its idle size
# VmRSS --idle seconds after its watches stopped growing (with its
# anonymous part and the pages of files it maps, index.bin and the
# program's own), its watches the "inotify wd:" lines of its descriptors.
# updatedb.plocate runs under /usr/bin/time -v.
#
# Goals: peak resident at most 2 x updatedb.plocate's, idle resident at
# most 80 MB on a machine of 4,000,000 names, build time at most
# updatedb.plocate's; and watches at most a quarter of those the user's
# other programs left free. After the table, one line a figure with its
# goal (bench/figures.sh).
#
# Measured 2026-12-27 (15 CPUs shared with other builds and testers, load
# about 4), nice 10, under taskset -c 8-11, 5 rounds: at 1,000,101 paths
# build 0.36 s / 2.55 s (0.14), peak 77.4 MB / 158.7 MB (0.49), idle
# 29.7 MB (22.7 anonymous), 10,101 watches of 191,322 free.
#
# Measured 2026-12-16 (8 CPUs shared with other builds and helpers, load
# average 4 to 7; Debian 12, ext4), nice 10, under taskset -c 2-7;
# quendral / updatedb.plocate (ratio), each pair from one run. "before"
# held the whole gathered tree beside the entries it became and kept
# resident what its passes read of index.bin:
#                        1,000,101 paths              4,000,401 paths
#   build time   before  0.26 s / 1.98 s (0.13)       5.93 s / 8.05 s (0.74)
#                now     0.67 s / 1.50 s (0.45)       2.12 s / 7.44 s (0.28)
#   peak         before  122.6 MB / 158.6 MB (0.77)   470.0 MB / 172.3 MB (2.73)
#                now     76.7 MB / 158.8 MB (0.48)    236.7 MB / 172.2 MB (1.37)
#   idle         before  58.9 MB (23.5 anonymous)     144.4 MB (48.2 anonymous)
#                now     30.1 MB (22.8 anonymous)     54.9 MB (47.4 anonymous)
#   inotify watches      10,101 (every folder)        14,936 of 40,401 folders
#                        of 48,124 (192,499 free)     (other helpers held some)
#   idle after --idle 120, when the cycle of the folders past the watches
#   has run (2026-12-21, 4,000,401 paths, 15 CPUs shared): 81.6 MB (74.7
#   anonymous) while the pool's threads kept their own heaps and what the
#   cycle freed in them; 49.9 MB (42.8 anonymous) now.
#   9 threads. The watches are a quarter of what the user's other programs
#   left free; the folders past them are listed again on a cycle (every
#   147 s at 4,000,401 paths before, 58 s now: the cycle's period follows
#   the build's length), which Find's status line gives.
# Held in the heap when idle: the block filter (about 5 bytes a name), the
# path hashes of the folders, the watched folders' paths and what the build
# freed but the heap kept. The entries, names and folded names (about 46
# bytes a name) are index.bin's own pages: the kernel reads them in as
# searches touch them, and what the build's and the cycle's passes over the
# whole index read is handed back to the kernel's cache after them; the
# program's code is of files too. The peak is the gathered tree (56 bytes a
# name and its long names), which the build frees as it writes it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
build=""
level=10
idle=10
rounds=5
scale=1
top=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --nice) level=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
case "$scale" in
  ''|*[!0-9]*|0) echo "--scale takes a whole number from 1" >&2; exit 2 ;;
esac
case "$rounds" in
  ''|*[!0-9]*|0) echo "--rounds takes a whole number from 1" >&2; exit 2 ;;
esac
case "$top" in
  *[!0-9]*|0) echo "--top takes a whole number from 1" >&2; exit 2 ;;
esac

sh "$here/scripts/install-deps.sh" plocate time
if [ -z "$build" ]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF -DQUENDRAL_BENCH=ON >/dev/null
  cmake --build "$build" --target quendral quendral_name_search_driver
fi
program="$build/app/quendral"
names="$build/bench/quendral_name_search_driver"

scratch=$(mktemp -d "$dir/quendral-helper-index-bench-XXXXXX")
helper_pid=""
cleanup() {
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# A smaller tree is made once and kept in the bench cache (bench/cached.sh):
# the helper and updatedb only read it. The big ones are made afresh in
# --dir.
tree="$scratch/tree"
make_tree() { "$names" make "$1" "$top" empty >/dev/null; }
if [ -n "$top" ]; then
  tree=$(cached "helper-index-tree-$top" make_tree)
elif [ "$scale" -eq 1 ]; then
  echo "Making the tree in $tree" >&2
  "$names" make "$tree" >/dev/null
else
  echo "Making the tree in $tree" >&2
  "$names" make "$tree" $((scale * 100)) empty >/dev/null
fi
paths=$(find "$tree" | wc -l)

# Both are timed in rounds, in turns (updatedb.plocate first in odd rounds,
# the helper first in even ones), each round on the same tree with its
# cache warm (one untimed walk of the tree first), so that a busy moment
# of a shared machine falls on both alike; the figures are the rounds'
# medians, each round's pair printed too. Every round of the helper starts
# on an empty cache folder, so that each builds its index afresh. The
# untimed walk reads every entry's facts (`du`), as the helper does: a
# walk of the names alone left the first helper's build 5 x the others'
# (2.04 s against 0.35 s at 1,000,101 paths).
du -s "$tree" >/dev/null
seconds() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"; }
# updatedb_round: "seconds peak_kb" of one run of updatedb.plocate.
updatedb_round() {
  rm -f "$scratch/plocate.db"
  /usr/bin/time -v -o "$scratch/updatedb.time" nice -n "$level" \
    updatedb.plocate -U "$tree" -o "$scratch/plocate.db" -l 0
  echo "$(seconds "$scratch/updatedb.time") $(awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/updatedb.time")"
}

# The helper, started as the program starts it, timed from its start until
# index.bin is in place.
home="$scratch/home"
# The user's free inotify watches just before the helper starts: the limit
# less what the user's processes hold.
user_watches_free() {
  held=0
  uid=$(id -u)
  for f in /proc/[0-9]*/fd/*; do
    [ "$(readlink "$f" 2>/dev/null)" = "anon_inode:inotify" ] || continue
    p=${f#/proc/}
    p=${p%%/*}
    [ "$(stat -c %u "/proc/$p" 2>/dev/null)" = "$uid" ] || continue
    n=$(grep -c '^inotify wd:' "/proc/$p/fdinfo/${f##*/}" 2>/dev/null || true)
    held=$((held + n))
  done
  echo $(($(cat /proc/sys/fs/inotify/max_user_watches) - held))
}
helper_watches() {
  w=0
  for fd in /proc/"$helper_pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "anon_inode:inotify" ] || continue
    n=$(grep -c '^inotify wd:' "/proc/$helper_pid/fdinfo/${fd##*/}" 2>/dev/null || true)
    w=$((w + n))
  done
  echo "$w"
}
# helper_round LAST: "seconds peak_kb" of one helper's build; with LAST
# "yes" it is left running for the idle figures.
helper_round() {
  rm -rf "$home"
  mkdir -p "$home/config/quendral" "$home/cache/quendral"
  printf '[search]\ntext = false\nname_roots = ["%s"]\n' "$tree" >"$home/config/quendral/config.toml"
  [ "$1" != yes ] || free_watches=$(user_watches_free)
  start_ns=$(date +%s%N)
  env -i HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    PATH=/usr/bin:/bin nice -n "$level" "$program" --index-helper </dev/null >/dev/null 2>"$home/helper.err" &
  helper_pid=$!
  i=0
  until [ -s "$home/cache/quendral/index.bin" ]; do
    i=$((i + 1))
    [ $i -lt 6000 ] || { echo "the helper wrote no index.bin" >&2; cat "$home/helper.err" >&2; exit 1; }
    kill -0 "$helper_pid" 2>/dev/null || { echo "the helper ended" >&2; cat "$home/helper.err" >&2; exit 1; }
    sleep 0.01
  done
  built_ns=$(date +%s%N)
  # The watcher starts after the save; its start is part of the helper's
  # peak, and the idle time counts from when its watches stop growing (two
  # readings 2 s apart alike), so that what its start reads is part of the
  # idle figure.
  last=-1
  i=0
  watches=$(helper_watches)
  until [ "$watches" -gt 0 ] && [ "$watches" -eq "$last" ] || [ $i -ge 60 ]; do
    i=$((i + 1))
    kill -0 "$helper_pid" 2>/dev/null || { echo "the helper ended" >&2; cat "$home/helper.err" >&2; exit 1; }
    sleep 2
    last=$watches
    watches=$(helper_watches)
  done
  round_peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$helper_pid/status")
  if [ "$1" != yes ]; then
    kill "$helper_pid"
    wait "$helper_pid" 2>/dev/null || true
    helper_pid=""
  fi
  echo "$(awk -v a="$start_ns" -v b="$built_ns" 'BEGIN { printf "%.2f", (b - a) / 1e9 }') $round_peak"
}

: >"$scratch/updatedb.rounds"
: >"$scratch/helper.rounds"
round=1
while [ "$round" -le "$rounds" ]; do
  last=no
  [ "$round" -lt "$rounds" ] || last=yes
  if [ $((round % 2)) = 1 ]; then
    updatedb_round >>"$scratch/updatedb.rounds"
    # The last round's helper runs in this shell: it stays for the idle figures.
    helper_round "$last" >"$scratch/helper.round"
  else
    helper_round "$last" >"$scratch/helper.round"
    updatedb_round >>"$scratch/updatedb.rounds"
  fi
  cat "$scratch/helper.round" >>"$scratch/helper.rounds"
  echo "round $round: helper $(cut -d' ' -f1 "$scratch/helper.round") s, updatedb.plocate $(tail -n 1 "$scratch/updatedb.rounds" | cut -d' ' -f1) s" >&2
  round=$((round + 1))
done
updatedb_s=$(median "$scratch/updatedb.rounds" 1)
updatedb_kb=$(median "$scratch/updatedb.rounds" 2)
helper_s=$(median "$scratch/helper.rounds" 1)
peak_kb=$(median "$scratch/helper.rounds" 2)

sleep "$idle"
status="/proc/$helper_pid/status"
idle_kb=$(awk '/^VmRSS:/ { print $2 }' "$status")
idle_anon_kb=$(awk '/^RssAnon:/ { print $2 }' "$status")
idle_file_kb=$(awk '/^RssFile:/ { print $2 }' "$status")
threads=$(awk '/^Threads:/ { print $2 }' "$status")
watches=$(helper_watches)
watch_limit=$(cat /proc/sys/fs/inotify/max_user_watches)
kill "$helper_pid"
wait "$helper_pid" 2>/dev/null || true
helper_pid=""

mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
echo
echo "tree: $paths paths, nice $level, $rounds rounds (medians)"
printf '%-22s %14s %14s %8s\n' "" "quendral" "updatedb" "ratio"
paste -d' ' "$scratch/helper.rounds" "$scratch/updatedb.rounds" | awk '{ printf "  round %d: build %s s / %s s, peak %.1f MB / %.1f MB\n", NR, $1, $3, $2 / 1024, $4 / 1024 }'
printf '%-22s %14s %14s %8s\n' "build time" "${helper_s} s" "${updatedb_s} s" "$(ratio "$helper_s" "$updatedb_s")"
printf '%-22s %14s %14s %8s\n' "peak resident" "$(mb "$peak_kb")" "$(mb "$updatedb_kb")" "$(ratio "$peak_kb" "$updatedb_kb")"
printf '%-22s %14s   (anonymous %s, of files %s)\n' "idle resident (${idle} s)" "$(mb "$idle_kb")" \
  "$(mb "$idle_anon_kb")" "$(mb "$idle_file_kb")"
printf '%-22s %14s   (free at its start %s, a quarter %s; the limit %s)\n' "inotify watches" "$watches" \
  "$free_watches" $((free_watches / 4)) "$watch_limit"
printf '%-22s %14s\n' "threads" "$threads"
cat "$home/helper.err" "$home/cache/quendral/helper.log" 2>/dev/null | grep -h "past the watch share" | sed 's/^/helper: /' || true
echo
figure_header
figure "helper's build, $paths paths (updatedb.plocate)" "$helper_s" "$updatedb_s" 1 s ratio 1
figure "peak resident while building (updatedb.plocate)" "$peak_kb" "$updatedb_kb" 1024 MB ratio 2
figure "resident when idle, $paths paths" "$idle_kb" "" 1024 MB "at most" 80
figure "inotify watches held (of $free_watches free)" "$watches" "" 1 "" "at most" $((free_watches / 4))
