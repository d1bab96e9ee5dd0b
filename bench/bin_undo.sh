#!/bin/sh
# Moving 10,000 files to the bin and undoing it, one after the other in the
# same run, through the file-operation job and the undo job
# (bench/fs/bin_undo_driver.cpp). Goal: the undo takes at most twice as
# long as the binning (printed as the binning's "peer"). Builds the release driver first. Not run in CI.
#
# Measured 2026-12-12 on a shared machine (8 CPUs, five other builds
# running), one run of 10,000 files each:
#   release build:                 bin 0.995 s  undo 0.980 s  undo/bin 0.99
#   debug with address sanitizer:  bin 3.34 s   undo 2.79 s   undo/bin 0.84
# all 10,000 back both times.
# The undo reads the bins' info files once for the whole job; reading
# them again for every item had made it grow with the square of the count.
#
#   sh bench/bin_undo.sh [--dir DIR] [--files N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/figures.sh"
dir=${TMPDIR:-/tmp}
files=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
ninja -C "$build" -j2 quendral_bin_undo_driver >/dev/null
scratch=$(mktemp -d "$dir/quendral-bin-undo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The driver prints "files N  bin S s  undo S s  undo/bin R  back N".
set -- $("$build/bench/quendral_bin_undo_driver" "$scratch" "$files")
echo "$files files, ${12} back"
figure_header
figure "undo of $files files (their binning)" "$7" "$4" 1 s ratio 2
