#!/bin/sh
# Converting a long recording to MP3 through the conversion job's work
# (bench/data/convert_driver.cpp: the tool probed, the streams asked, a work
# folder, ffmpeg run, the result placed beside the input) next to the same
# ffmpeg command run directly, in the same rounds; and the drawing of a
# model of a million triangles. Builds the release driver first. Not run
# in CI.
#
#   sh bench/convert.sh [--dir DIR] [--minutes N] [--triangles N] [--runs N]
#
# Goal: the job within 1.05 × the direct ffmpeg; the drawing of 1,000,000
# triangles within 300 ms.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
minutes=10
triangles=1000000
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --triangles) triangles=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_convert_driver
driver="$here/build/bench/bench/quendral_convert_driver"

scratch=$(mktemp -d "$dir/quendral-convert-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export XDG_CACHE_HOME="$scratch/cache"
seconds=$((minutes * 60))
echo "Making a video of $minutes minutes in $scratch" >&2
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=$seconds" -f lavfi -i "color=c=blue:s=320x240:d=$seconds:r=10" \
  -shortest -c:v mpeg4 -q:v 20 -c:a aac "$scratch/long.mp4"

# The job's result goes beside the input as long.mp3; the direct run writes
# the same arguments' output to direct.mp3. Both are removed before each turn.
TURN_PREPARE="rm -f '$scratch/long.mp3' '$scratch/direct.mp3'" take_turns "$runs" "$scratch/t" \
  job "'$driver' mp3 '$scratch/long.mp4'" \
  ffmpeg "nice -n 19 ffmpeg -hide_banner -nostdin -loglevel error -nostats -i 'file:$scratch/long.mp4' -map 0:a:0 -vn -q:a 2 -y 'file:$scratch/direct.mp3'"

: >"$scratch/draw"
for i in $(seq "$runs"); do "$driver" draw "$triangles" >>"$scratch/draw"; done

figure_header
figure "$minutes-minute video to MP3 (ms)" "$(median "$scratch/t.job")" "$(median "$scratch/t.ffmpeg")" 1 ms ratio 1.05
figure "drawing $triangles triangles (ms)" "$(median "$scratch/draw")" - 1 ms "at most" 300
