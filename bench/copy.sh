#!/bin/sh
# Quendral's copy next to `cp -a SRC DST && sync`, for one large file
# (2 GiB) and one folder of 100,000 small files (1 KiB each), in rounds that
# take the two in turn (which goes first alternates), in one run. Quendral's
# side is the release copy driver (bench/fs/copy_driver.cpp: copy_item, as
# the F5 job runs it for one item), timed until it returns, which is when
# the job says "Copied". Like cp, the copy leaves the flush to the system;
# the peer's sync makes the goal one of durability too. Every round starts
# from a flushed disk with no copy standing. The copies are checked against
# their sources.
#
# Where /dev/shm is another file system than --dir, the same data sets are
# also moved from there to the disk (move_item, as F6 runs it, which puts
# the copies on the disk before their sources go: a file alone by fsync,
# the files of a folder in batches by syncfs) next to `mv SRC DST && sync`; the
# sources are laid out again before each timed move.
#
# Not run in CI.
#
#   sh bench/copy.sh [--dir DIR] [--rounds N] [--big-bytes N] [--files N]
#
# --dir     where the scratch folder goes (default: $TMPDIR or /tmp); the
#           sources and the copies share this one file system
# --rounds  rounds per data set (default 5); each figure is the median
#
# Smaller sizes for a quick run: --big-bytes (or COPY_BENCH_BIG_BYTES,
# default 2147483648) and --files (or COPY_BENCH_FILES, default 100000), e.g.
#   sh bench/copy.sh --big-bytes 268435456 --files 10000 --rounds 3
# COPY_BENCH_MOVE=0 leaves out the moves. COPY_BENCH_DRIVER names a copy
# driver already built (e.g. another Release build's,
# build/other/bench/quendral_copy_driver) instead of building the release one.
#
# Prints one line per figure: what, Quendral's seconds, the peer's, their
# ratio, the goal (at most 1.00 x the peer) and whether it is met.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
rounds=5
big_bytes=${COPY_BENCH_BIG_BYTES:-2147483648}
files=${COPY_BENCH_FILES:-100000}
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --big-bytes) big_bytes=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

# Room for the sources and one copy of each, with 10 % to spare.
small_bytes=$((files * 4096 * 2))  # a small file takes at least one block
need_kib=$(((big_bytes * 2 + small_bytes) / 1024 * 11 / 10))
free_kib=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
  echo "$dir has $free_kib KiB free, the benchmark needs $need_kib KiB; try --dir or smaller sizes" >&2
  exit 1
fi

if [ -n "${COPY_BENCH_DRIVER:-}" ]; then
  driver=$COPY_BENCH_DRIVER
else
  sh "$here/scripts/install-deps.sh"
  cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
    -DQUENDRAL_BENCH=ON >/dev/null
  cmake --build "$here/build/bench" --target quendral_copy_driver -j 2 >/dev/null
  driver="$here/build/bench/bench/quendral_copy_driver"
fi

scratch=$(mktemp -d "$dir/quendral-copy-bench-XXXXXX")
moves=${COPY_BENCH_MOVE:-1}
shm=
if [ "$moves" != 0 ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
  [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$scratch")" ]; then
  shm=$(mktemp -d /dev/shm/quendral-move-bench-XXXXXX)
fi
trap 'rm -rf "$scratch" ${shm:+"$shm"}' EXIT INT TERM
mkdir "$scratch/src" "$scratch/out"

echo "Making the data in $scratch" >&2
head -c "$big_bytes" /dev/urandom >"$scratch/src/big"
mkdir "$scratch/src/small"
(cd "$scratch/src/small" && head -c $((files * 1024)) /dev/urandom | split -b 1024 -a 6 -d - f)
sync

now() { date +%s.%N; }
# Seconds the command takes, from a flushed disk with no copy of set $1.
# With $PREPARE set, that command runs first, untimed.
timed() {
  set_name=$1
  shift
  rm -rf "$scratch/out/$set_name"
  if [ -n "${PREPARE:-}" ]; then sh -c "$PREPARE"; fi
  sync
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}
# One line: $1 what, $2 the peer's name, from the times gathered.
report() {
  figure "$1 ($2)" "$(median "$scratch/q.times")" "$(median "$scratch/p.times")" 1 s ratio 1.00
}

# Whether the copy $2 equals its source $1.
check_copy() {
  if [ -d "$1" ]; then
    diff -r "$1" "$2" >/dev/null || { echo "the copy $2 differs from $1" >&2; exit 1; }
  else
    cmp -s "$1" "$2" || { echo "the copy $2 differs from $1" >&2; exit 1; }
  fi
}

# Quendral's copy $2 of the last round checked against its source $1
# (untimed, before the next timed run flushes the disk): a copy of its own
# for the check cost a removal more, and removing 5,000 files takes this
# disk 1.3 to 2.5 s, some 28 s of the bench in all.
last_checked() {
  [ "$r" -ne "$rounds" ] || check_copy "$1" "$2"
}

# One data set copied: $1 the set, $2 what the line calls it.
compare() {
  set_name=$1
  what=$2
  src="$scratch/src/$set_name"
  dst="$scratch/out/$set_name"
  : >"$scratch/q.times"
  : >"$scratch/p.times"
  r=1
  while [ "$r" -le "$rounds" ]; do
    if [ $((r % 2)) -eq 1 ]; then
      timed "$set_name" "$driver" "$src" "$dst" >>"$scratch/q.times"
      last_checked "$src" "$dst"
      timed "$set_name" sh -c 'cp -a "$1" "$2" && sync' cp "$src" "$dst" >>"$scratch/p.times"
    else
      timed "$set_name" sh -c 'cp -a "$1" "$2" && sync' cp "$src" "$dst" >>"$scratch/p.times"
      timed "$set_name" "$driver" "$src" "$dst" >>"$scratch/q.times"
      last_checked "$src" "$dst"
    fi
    r=$((r + 1))
  done
  rm -rf "$dst"
  report "$what" "cp -a && sync"
}

# Quendral's move of the last round checked: its source $2 gone, the
# copy $3 equal to the source $1 it was laid out from (as last_checked).
last_moved() {
  [ "$r" -eq "$rounds" ] || return 0
  [ ! -e "$2" ] || { echo "the move of $set_name left its source" >&2; exit 1; }
  check_copy "$1" "$3"
}

# One data set moved from /dev/shm to the disk: $1 the set, $2 what the
# line calls it.
compare_move() {
  set_name=$1
  what=$2
  src="$scratch/src/$set_name"
  from="$shm/$set_name"
  dst="$scratch/out/$set_name"
  export PREPARE="rm -rf '$from' && cp -a '$src' '$from'"
  : >"$scratch/q.times"
  : >"$scratch/p.times"
  r=1
  while [ "$r" -le "$rounds" ]; do
    if [ $((r % 2)) -eq 1 ]; then
      timed "$set_name" "$driver" --move "$from" "$dst" >>"$scratch/q.times"
      last_moved "$src" "$from" "$dst"
      timed "$set_name" sh -c 'mv "$1" "$2" && sync' mv "$from" "$dst" >>"$scratch/p.times"
    else
      timed "$set_name" sh -c 'mv "$1" "$2" && sync' mv "$from" "$dst" >>"$scratch/p.times"
      timed "$set_name" "$driver" --move "$from" "$dst" >>"$scratch/q.times"
      last_moved "$src" "$from" "$dst"
    fi
    r=$((r + 1))
  done
  unset PREPARE
  rm -rf "$dst" "$from"
  report "$what" "mv && sync"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds, median of each" >&2
figure_header
compare big "copy 1 file of $big_bytes bytes"
compare small "copy $files files of 1 KiB"
if [ -n "$shm" ]; then
  compare_move big "move 1 file of $big_bytes bytes"
  compare_move small "move $files files of 1 KiB"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
