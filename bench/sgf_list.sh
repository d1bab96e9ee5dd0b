#!/bin/sh
# The Go view's list of an SGF collection: scan_go_games over a collection
# of 100,000 games (about 300 MB) beside "grep -c '(;'" on the same file,
# in the same rounds (medians). The byte scan is the floor; the list reads
# every game's first node and counts its main-line moves on top of it.
# Builds the release driver first. Not run in CI.
#
#   sh bench/sgf_list.sh [--games N] [--runs N] [--dir DIR]
#
# --games  games in the collection (default 100000, of about 3 KB each: 250
#          moves with the seconds left after each, as server records keep)
# --runs   timed runs per command (default 3)
#
# Goal: at most 3 x the byte scan.
#
# Measured 2026-12-15 on a shared, busy machine (8 CPUs, load about 16),
# Release build, 100,000 games (315 MB), 5 runs: 0.855 s against grep's
# 0.620 s, 1.38 x: met. The list reads the bytes straight, without an
# event per token (the same build with the tokenizer's events: 1.98 s
# against 0.74 s, 2.69 x).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
games=100000
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_sgf_list_driver
driver="$here/build/bench/bench/quendral_sgf_list_driver"

scratch=$(mktemp -d "$dir/quendral-sgf-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

echo "Making $games games in $scratch" >&2
awk -v n="$games" 'BEGIN {
  srand(76)
  letters = "abcdefghijklmnopqrs"
  for (g = 1; g <= n; g++) {
    printf "(;GM[1]FF[4]CA[UTF-8]SZ[19]KM[6.5]PB[Black %d]BR[3d]PW[White %d]WR[2d]EV[Club %d]DT[2024-01-02]RE[B+R]\n", g, g, g % 50
    for (m = 0; m < 250; m++) {
      printf ";%s[%s%s]%sL[%d]", (m % 2 ? "W" : "B"), substr(letters, 1 + int(rand() * 19), 1), substr(letters, 1 + int(rand() * 19), 1),
        (m % 2 ? "W" : "B"), 10 + (m * 7) % 90
      if (m % 20 == 19) printf "\n"
    }
    printf "(;B[aa]C[a variation])(;B[bb]))\n"
  }
}' >"$scratch/games.sgf"
found=$("$driver" "$scratch/games.sgf")
[ "$found" = "$games" ] || { echo "listed $found games of $games" >&2; exit 1; }

# grep's count goes to a file: a grep writing to /dev/null stops at the
# first match, even with -c.
take_turns "$runs" "$scratch/list" \
  quendral "'$driver' '$scratch/games.sgf'" \
  grep "grep -c '(;' '$scratch/games.sgf' >'$scratch/grep.count'"
[ "$(cat "$scratch/grep.count")" = $((games * 2)) ] || { echo "grep counted $(cat "$scratch/grep.count") lines" >&2; exit 1; }

figure_header
figure "$games SGF games listed" "$(median "$scratch/list.quendral")" "$(median "$scratch/list.grep")" 1000 s ratio 3
