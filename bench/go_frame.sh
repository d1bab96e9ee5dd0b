#!/bin/sh
# The Go view's board frame at the last node of a 400-move 19 × 19 game,
# replayed from the root as every frame is: the median of 1,000 frames
# drawn into an off-screen buffer (goal at most 2 ms) at 120 × 40, where the
# board is drawn compact, and at 200 × 60, where every point is a block and
# every stone a mosaic; and the whole run of
# the driver (loading the game, one frame) beside Debian gnugo loading the
# same file and showing its board in GTP mode ("loadsgf", "showboard").
# Same rounds, medians. Builds the release driver first. Not run in CI.
#
#   sh bench/go_frame.sh [--runs N] [--dir DIR] [--build DIR]
#
# --build  a build folder configured with -DQUENDRAL_BENCH=ON whose
#          bench/quendral_go_frame_driver is built here; default: a Release
#          build in build/bench
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
runs=5
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
gnugo=$(command -v gnugo || echo /usr/games/gnugo)
[ -x "$gnugo" ] || { echo "gnugo is not installed (apt-get install gnugo)" >&2; exit 2; }

if [ -z "$build" ]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF -DQUENDRAL_BENCH=ON >/dev/null
fi
cmake --build "$build" --target quendral_go_frame_driver
driver="$build/bench/quendral_go_frame_driver"

scratch=$(mktemp -d "$dir/quendral-go-frame-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# The points row by row with every third diagonal left empty, so that each
# group keeps a liberty and gnugo takes every move as legal; passes make up
# the 400 moves.
awk 'BEGIN {
  letters = "abcdefghijklmnopqrs"
  printf "(;GM[1]FF[4]SZ[19]KM[6.5]PB[Black]PW[White]\n"
  m = 0
  for (y = 0; y < 19 && m < 400; y++)
    for (x = 0; x < 19 && m < 400; x++) {
      if ((x + y) % 3 == 2) continue
      printf ";%s[%s%s]", (m % 2 ? "W" : "B"), substr(letters, x + 1, 1), substr(letters, y + 1, 1)
      m++
      if (m % 20 == 0) printf "\n"
    }
  while (m < 400) { printf ";%s[]", (m % 2 ? "W" : "B"); m++ }
  printf ")\n"
}' >"$scratch/game.sgf"
printf 'loadsgf %s\nshowboard\nquit\n' "$scratch/game.sgf" >"$scratch/gtp.txt"

frame=$("$driver" "$scratch/game.sgf" 1000)
blocks_frame=$("$driver" "$scratch/game.sgf" 1000 200 60)
take_turns "$runs" "$scratch/run" \
  quendral "'$driver' '$scratch/game.sgf' 1 >/dev/null" \
  gnugo "'$gnugo' --mode gtp <'$scratch/gtp.txt' >/dev/null"

figure_header
figure "Go board frame at move 400 (median of 1,000)" "$frame" "" 1000 ms "at most" 2
figure "The same frame at 200 x 60, in point blocks" "$blocks_frame" "" 1000 ms "at most" 2
figure "Go game loaded and its board shown" "$(median "$scratch/run.quendral")" "$(median "$scratch/run.gnugo")" 1 ms ratio 1
