#!/bin/sh
# The review of a whole game beside stockfish fed the same positions by a
# shell script, in the same rounds (one run of each in turn, medians): a
# game of 60 moves (121 positions; --moves N for another length) reviewed
# at Depth(12) with two lines, against one stockfish given each of the
# positions with MultiPV 2 and "go depth 12", waiting for its "bestmove"
# each time. The engine's own
# time is the floor of both. Builds the release driver first (or, with
# --build, the driver in that configured build tree); installs stockfish
# when missing. Not run in CI.
#
#   sh bench/review.sh [--runs N] [--moves N] [--dir DIR] [--build BUILD_DIR]
#
# Goal: the review at most 1.1 x the shell script.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
runs=3
moves=60
build=
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --moves) moves=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" stockfish
PATH=$PATH:/usr/games
engine=$(command -v stockfish)
if [ -z "$build" ]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
    -DQUENDRAL_BENCH=ON >/dev/null
fi
cmake --build "$build" --target quendral_review_driver -j2 >/dev/null
driver="$build/bench/quendral_review_driver"

scratch=$(mktemp -d "$dir/quendral-review-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

"$driver" game $((2 * moves)) >"$scratch/game.pgn"
"$driver" fens "$scratch/game.pgn" >"$scratch/fens"
[ "$(wc -l <"$scratch/fens")" -eq $((2 * moves + 1)) ] || { echo "the game has no $moves moves" >&2; exit 1; }

# One stockfish, each position searched to its "bestmove" before the next.
cat >"$scratch/peer.sh" <<'PEER'
#!/bin/bash
set -eu
coproc engine { "$1"; }
echo uci >&"${engine[1]}"
while read -r line <&"${engine[0]}"; do [ "$line" = uciok ] && break; done
echo "setoption name MultiPV value 2" >&"${engine[1]}"
while read -r fen; do
  printf 'position fen %s\ngo depth 12\n' "$fen" >&"${engine[1]}"
  while read -r line <&"${engine[0]}"; do case "$line" in bestmove*) break ;; esac; done
done <"$2"
echo quit >&"${engine[1]}"
wait
PEER

take_turns "$runs" "$scratch/review" \
  quendral "'$driver' review '$scratch/game.pgn' '$engine'" \
  stockfish "bash '$scratch/peer.sh' '$engine' '$scratch/fens'"

figure_header
figure "a $moves-move game reviewed at depth 12" "$(median "$scratch/review.quendral")" \
  "$(median "$scratch/review.stockfish")" 1000 s ratio 1.1
