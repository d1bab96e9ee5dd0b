#!/bin/sh
# The chess core beside Debian's tools, in the same rounds (one run of each
# in turn, medians): perft(6) from the start and perft(5) of the
# "kiwipete" position against Stockfish's "go perft" (the counts must be
# equal), and every game of a PGN file read into its move tree and position
# keys against "pgn-extract -s -o /dev/null" on the same file. Builds the
# release driver first; installs stockfish and pgn-extract when missing.
# Not run in CI.
#
#   sh bench/chess_core.sh [--games N] [--plies N] [--runs N] [--dir DIR]
#
# --games  games in the PGN file (default 200000: random legal games written
#          in long algebraic by the driver and turned into SAN by pgn-extract
#          itself)
# --plies  plies of each game at most (default 16)
# --runs   timed runs per command (default 3)
#
# Goal: each at most 2 x its peer.
#
# Measured 2026-12-15 on a shared, busy machine (Debian 12, 8 CPUs, cores
# 2-7), three rounds, medians of wall time: perft(6) 1.08 s against
# Stockfish's 1.07 s, kiwipete perft(5) 1.59 s against 1.43 s (equal
# counts): met. 200,000 random games of 16 plies read with their keys:
# 5.73 s against pgn-extract's 5.44 s (1.05 x): not met by a hair.
# Measured again 2026-12-15 (same machine, as busy): 2.90 s against 2.95 s
# (0.99 x) before, then 1.95 to 2.35 s against 2.8 to 3.2 s (about 0.7 x)
# once the games are read for their keys alone (no FEN text per move), the
# walk hands each game's text over without counting its moves, and lines
# are taken from the stream's buffer without a copy.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
games=200000
plies=16
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --plies) plies=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" stockfish pgn-extract
PATH=$PATH:/usr/games
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_chess_core_driver
driver="$here/build/bench/bench/quendral_chess_core_driver"

scratch=$(mktemp -d "$dir/quendral-chess-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

start="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
kiwipete="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
stockfish_perft() {
  printf 'position fen %s\ngo perft %s\nquit\n' "$1" "$2" | stockfish | awk '/^Nodes searched/ { print $3 }'
}
for case in "start 6 $start" "kiwipete 5 $kiwipete"; do
  set -- $case
  name=$1 depth=$2
  shift 2
  fen="$*"
  ours=$("$driver" perft "$fen" "$depth")
  theirs=$(stockfish_perft "$fen" "$depth")
  [ "$ours" = "$theirs" ] || { echo "perft $name: $ours against Stockfish's $theirs" >&2; exit 1; }
  take_turns "$runs" "$scratch/perft_$name" \
    quendral "'$driver' perft '$fen' $depth" \
    stockfish "printf 'position fen $fen\ngo perft $depth\nquit\n' | stockfish"
done

# Random legal games through pgn-extract's own notation: long algebraic in,
# SAN out; made once and kept in the bench cache (bench/cached.sh).
make_games() {
  "$driver" random "$games" "$plies" >"$scratch/long.pgn" &&
    pgn-extract -s -Wsan -o "$1" "$scratch/long.pgn" 2>/dev/null &&
    [ -s "$1" ] || { echo "pgn-extract wrote no games" >&2; return 1; }
}
pgn=$(cached "chess-games-$games-$plies.pgn" make_games)
take_turns "$runs" "$scratch/games" \
  quendral "'$driver' games '$pgn'" \
  pgn_extract "pgn-extract -s -o /dev/null '$pgn'"

figure_header
figure "perft(6) from the start" "$(median "$scratch/perft_start.quendral")" \
  "$(median "$scratch/perft_start.stockfish")" 1000 s ratio 2
figure "perft(5) of kiwipete" "$(median "$scratch/perft_kiwipete.quendral")" \
  "$(median "$scratch/perft_kiwipete.stockfish")" 1000 s ratio 2
figure "$games games read with their keys" "$(median "$scratch/games.quendral")" \
  "$(median "$scratch/games.pgn_extract")" 1000 s ratio 1
