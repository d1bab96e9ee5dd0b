#!/bin/sh
# Copying out of archives as the user does it (every entry at the archive's
# top selected, F5 into a folder: the file-operation job, through
# bench/archive/archive_copy_driver.cpp) next to the tool a user would reach
# for, in rounds that take turns, each copy into a fresh folder:
#   a zip of many small files   against `unzip -o`  goal: at most 1.5 times its time
#   a solid 7z of the same      against `7zz x`     goal: at most 1.5 times its time
#   a tar.gz of the same        against `tar -x`    goal: at most its time
# Prints one line a figure: the medians, their ratio, the goal and whether it is met.
# The program's figure is the copy itself, from the job's start to its end as
# the driver tells it; the driver's whole run (its start and the listing of
# the archive, which the panel made when it was opened) is a line without a
# goal beside it. The tools' figures are their whole runs.
# Builds the release driver first, unless --driver names one built already.
# With --before, an earlier build of the driver takes its turn in the same
# rounds, and a line of its own a figure says how it fared against the same
# tool. Not run in CI.
#
#   sh bench/archive_copy.sh [--dir DIR] [--files N] [--bytes N] [--rounds N]
#                            [--driver DRIVER] [--before DRIVER]
#
# Defaults: 10,000 files of 150 bytes each (about 1.5 MB), 5 rounds.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
files=10000
bytes=150
rounds=5
driver=
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --driver) driver=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --before) before=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

if [ -z "$driver" ]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF -DQUENDRAL_BENCH=ON >/dev/null
  cmake --build "$build" -j 2 --target quendral_archive_copy_driver >/dev/null
  driver="$build/bench/quendral_archive_copy_driver"
fi

scratch=$(mktemp -d "$dir/quendral-archive-copy-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export XDG_CACHE_HOME="$scratch/cache" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"

echo "Making $files files of $bytes bytes in $scratch" >&2
mkdir -p "$scratch/src"
(cd "$scratch/src" && head -c $((files * bytes * 3 / 4 + 4096)) /dev/urandom | base64 -w 0 |
  head -c $((files * bytes)) | split -b "$bytes" -a 5 -d - f)
(cd "$scratch/src" && find . -type f -printf '%P\n' | sort >"$scratch/list" &&
  zip -q -X "$scratch/pack.zip" -@ <"$scratch/list" &&
  7zz a -bso0 -bsp0 -ms=on "$scratch/pack.7z" @"$scratch/list" >/dev/null &&
  tar -czf "$scratch/pack.tar.gz" -T "$scratch/list")

now() { date +%s.%N; }
# Runs the command in a fresh, empty folder "$scratch/out"; prints seconds.
timed() {
  rm -rf "$scratch/out" && mkdir "$scratch/out" && sync
  start=$(now)
  (cd "$scratch/out" && "$@") >/dev/null
  end=$(now)
  got=$(find "$scratch/out" -type f | wc -l)
  if [ "$got" -ne "$files" ]; then
    echo "$*: $got files of $files came out" >&2
    exit 1
  fi
  echo "$end - $start" | bc -l
}
# The program's copy, in a fresh, empty folder: prints the seconds from the
# job's start to its end, as the driver tells them (the copy from F5 on),
# and appends the driver's whole run to the file $1. The run also starts
# the driver and lists the archive first, which the panel did when the
# archive was opened, before the copy: some 8 to 17 ms of a 70 ms copy of
# 2,000 members, which had decided whether the copy kept up with tar.
timed_copy() {
  whole_file=$1
  shift
  rm -rf "$scratch/out" && mkdir "$scratch/out" && sync
  start=$(now)
  said=$("$@")
  end=$(now)
  got=$(find "$scratch/out" -type f | wc -l)
  if [ "$got" -ne "$files" ]; then
    echo "$*: $got files of $files came out" >&2
    exit 1
  fi
  echo "$end - $start" | bc -l >>"$whole_file"
  echo "$said" | awk '$1 == "items" { print $3 }'
}

kinds="zip 7z tar.gz"
for kind in $kinds; do
  : >"$scratch/q.$kind"; : >"$scratch/p.$kind"; : >"$scratch/b.$kind"; : >"$scratch/qw.$kind"; : >"$scratch/bw.$kind"
done
r=1
while [ "$r" -le "$rounds" ]; do
  for kind in $kinds; do
    # The two builds swap places every other round.
    if [ -n "$before" ] && [ $((r % 2)) -eq 0 ]; then
      timed_copy "$scratch/bw.$kind" "$before" "$scratch/pack.$kind" "$scratch/out" >>"$scratch/b.$kind"
    fi
    timed_copy "$scratch/qw.$kind" "$driver" "$scratch/pack.$kind" "$scratch/out" >>"$scratch/q.$kind"
    if [ -n "$before" ] && [ $((r % 2)) -eq 1 ]; then
      timed_copy "$scratch/bw.$kind" "$before" "$scratch/pack.$kind" "$scratch/out" >>"$scratch/b.$kind"
    fi
    case "$kind" in
      zip) timed unzip -o -q "$scratch/pack.zip" >>"$scratch/p.$kind" ;;
      7z) timed 7zz x -y -bso0 -bsp0 "$scratch/pack.7z" >>"$scratch/p.$kind" ;;
      tar.gz) timed tar -xzf "$scratch/pack.tar.gz" >>"$scratch/p.$kind" ;;
    esac
  done
  r=$((r + 1))
done

figure_header
for kind in $kinds; do
  case "$kind" in
    zip) what="$files files, zip (unzip -o)"; goal=1.5 ;;
    7z) what="$files files, solid 7z (7zz x)"; goal=1.5 ;;
    tar.gz) what="$files files, tar.gz (tar -x)"; goal=1.0 ;;
  esac
  figure "$what" "$(median "$scratch/q.$kind")" "$(median "$scratch/p.$kind")" 1 s ratio "$goal"
  figure "$what, the driver's whole run (its start and the listing too)" "$(median "$scratch/qw.$kind")" \
    "$(median "$scratch/p.$kind")" 1 s none ""
  [ -z "$before" ] ||
    figure "$what, before" "$(median "$scratch/b.$kind")" "$(median "$scratch/p.$kind")" 1 s ratio "$goal"
done
