#!/bin/sh
# The game list of a large games file: listing a gzip-compressed PGN file of
# 1,000,000 games until the list is done, beside "zcat FILE | wc -l" (the
# decoding alone); then sorting those rows by White in the UI language's
# collation, beside GNU sort of the same rows (number, tab, White) by its
# second field in en_GB.UTF-8 (made with localedef when the system lacks
# it). Same rounds, medians. Builds the release driver first. Not run in CI.
#
#   sh bench/game_list.sh [--games N] [--runs N] [--dir DIR]
#
# --games  games in the file (default 1000000, of about 400 bytes each)
# --runs   timed runs per command (default 3)
#
# Goals: listing at most 1.5 x the decoding; sorting at most 1 x GNU sort.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
games=1000000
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
cmake --build "$here/build/bench" --target quendral_game_list_driver
driver="$here/build/bench/bench/quendral_game_list_driver"

scratch=$(mktemp -d "$dir/quendral-game-list-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

echo "Making $games games in $scratch" >&2
# Players from a pool of 50,000 names, some with accents; the same White
# names go to rows.tsv for GNU sort.
awk -v n="$games" -v rows="$scratch/rows.tsv" 'BEGIN {
  srand(77)
  split("Anand Carlsen Caruana Ding Firouzja \303\211mile \303\226zt\303\274rk Nakamura So Giri", last, " ")
  for (g = 1; g <= n; g++) {
    w = last[1 + int(rand() * 10)] ", " int(rand() * 5000)
    b = last[1 + int(rand() * 10)] ", " int(rand() * 5000)
    printf "[Event \"Club %d\"]\n[Site \"Town\"]\n[Date \"%d.%02d.%02d\"]\n[White \"%s\"]\n[Black \"%s\"]\n", g % 500, 1950 + g % 70, 1 + g % 12, 1 + g % 28, w, b
    printf "[Result \"1-0\"]\n[WhiteElo \"%d\"]\n[BlackElo \"%d\"]\n\n", 2000 + g % 800, 2100 + g % 700
    printf "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O\n"
    printf "9. h3 Nb8 10. d4 Nbd7 11. c4 c6 12. cxb5 axb5 13. Nc3 Bb7 14. Bg5 b4 1-0\n\n"
    printf "%d\t%s\n", g, w > rows
  }
}' | gzip -1 >"$scratch/games.pgn.gz"

found=$("$driver" "$scratch/games.pgn.gz")
[ "$found" = "$games" ] || { echo "listed $found games of $games" >&2; exit 1; }

take_turns "$runs" "$scratch/list" \
  quendral "'$driver' '$scratch/games.pgn.gz'" \
  zcat "zcat '$scratch/games.pgn.gz' | wc -l"

# The sort alone: the driver times its own sort of the finished list.
if locale -a 2>/dev/null | grep -qi '^en_GB\.utf-\?8$'; then
  locale_env="LC_ALL=en_GB.UTF-8"
else
  mkdir -p "$scratch/locale"
  localedef -i en_GB -f UTF-8 "$scratch/locale/en_GB.UTF-8"
  locale_env="LOCPATH='$scratch/locale' LC_ALL=en_GB.UTF-8"
fi
for _ in $(seq "$runs"); do
  "$driver" --sort-white "$scratch/games.pgn.gz" | sed -n 2p >>"$scratch/sort.quendral"
done
take_turns "$runs" "$scratch/sort" \
  gnu_sort "$locale_env sort -s -t\"\$(printf '\\t')\" -k2,2 '$scratch/rows.tsv' >/dev/null"

figure_header
figure "$games PGN games listed (.gz)" "$(median "$scratch/list.quendral")" "$(median "$scratch/list.zcat")" 1000 s ratio 1.5
figure "$games rows sorted by White" "$(median "$scratch/sort.quendral")" "$(median "$scratch/sort.gnu_sort")" 1000 s ratio 1
