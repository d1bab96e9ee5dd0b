#!/bin/sh
# The game list of a large games file: listing a gzip-compressed PGN file of
# 1,000,000 games until the list is done, beside "zcat FILE | wc -l" (the
# decoding alone); then sorting those rows by White in the UI language's
# collation, beside GNU sort of the same rows (number, tab, White) by its
# second field in en_GB.UTF-8 (made with localedef when the system lacks
# it). Same rounds, medians. Then keys while the file lists: the bench
# build of the program, which logs its run-loop passes (every pass of 1 ms
# or more here), opens the file with Alt+K in a private tmux server and gets
# a Down key every 50 ms until the list is read; the longest pass from the
# end of one wait for input to the start of the next bounds how long any
# key waited. Builds the release driver and program first. Not run in CI.
#
#   sh bench/game_list.sh [--games N] [--runs N] [--dir DIR] [--before DIR]
#
# --games  games in the file (default 1000000, of about 400 bytes each)
# --runs   timed runs per command (default 3)
# --before a folder with another build's quendral_game_list_driver and
#          quendral (older ones, kept aside): its listing is timed in the
#          same rounds, and its keys while listing after this build's
#
# Goals: listing at most 1.5 x the decoding; sorting at most 1 x GNU sort;
# every key answered within a frame (the longest pass at most 16 ms).
#
# Measured 2026-12-16 under a load of 10 to 16 on 8 processors, with
# --before the build before these changes: 300,000 games listed in 0.25 to
# 0.32 s against zcat's 0.34 to 0.41 s (0.60 to 0.94 x; before, 0.90 to
# 0.93 s, 2.2 to 2.7 x); 1,000,000 in 0.62 s against 1.31 s (0.47 x; before,
# 2.96 s). Profiled, the processor time of the listing fell from some 1.3 s
# to 0.75 s (zcat's 0.36 s): plain move text is counted and plain tag lines
# read without the general lexer and without a copy of name or value, a
# game's opening is walked in the table only past the moves it shares with
# the game before, each line's start is looked at once, and the pieces of
# text are filled again instead of fresh buffers faulted in. The threads
# then no longer wait on the allocator, and the wall time fell more than
# the processor time. No pass of the loop used 1 ms or more while listing.
# A filtering of the list used to hold the list's lock over all its rows,
# so that a frame drawn meanwhile waited for it: it now holds it a few
# thousand rows at a time. Shorter turns on a processor for the loop's
# thread (Linux's custom slice) were tried and left out: passes under a
# load of 16 waited no less for a processor.
#
# Measured again 2026-12-16 with --games 300000 on 2 processors (taskset)
# under a load of 5 to 6, five runs with --before the build before the rows
# went into blocks: listed in 1.09 to 1.35 x zcat's time, one run at 1.86 x
# (before, 1.43 to 2.06 x); the longest loop pass while listing 0 to 8 ms
# (before, 1 to 112 ms, and 20 and 43 ms in two runs without --before). The
# board view's upkeep had waited on the list's lock while the lister copied
# a batch of rows into the list, or the whole list into a larger room, its
# fresh pages faulted in under the lock; now rows are written into blocks
# that never move and shown by a count raised under the lock. A listing's
# page faults fell from some 18,000 to 11,000.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
games=1000000
runs=3
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_game_list_driver quendral
driver="$here/build/bench/bench/quendral_game_list_driver"

scratch=$(mktemp -d "$dir/quendral-game-list-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# Players from a pool of 50,000 names, some with accents; the same White
# names go to rows.tsv for GNU sort. Made once and kept in the bench cache
# (bench/cached.sh).
make_games() {
  mkdir -p "$1" &&
  awk -v n="$games" -v rows="$1/rows.tsv" 'BEGIN {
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
}' | gzip -1 >"$1/games.pgn.gz"
}
made=$(cached "game-list-$games" make_games)

found=$("$driver" "$made/games.pgn.gz")
[ "$found" = "$games" ] || { echo "listed $found games of $games" >&2; exit 1; }

set -- quendral "'$driver' '$made/games.pgn.gz'" zcat "zcat '$made/games.pgn.gz' | wc -l"
[ -z "$before" ] || set -- "$@" before "'$before/quendral_game_list_driver' '$made/games.pgn.gz'"
take_turns "$runs" "$scratch/list" "$@"

# The sort alone: the driver times its own sort of the finished list.
if locale -a 2>/dev/null | grep -qi '^en_GB\.utf-\?8$'; then
  locale_env="LC_ALL=en_GB.UTF-8"
else
  make_locale() { mkdir -p "$1" && localedef -i en_GB -f UTF-8 "$1/en_GB.UTF-8"; }
  locales=$(cached locale-en_GB make_locale)
  locale_env="LOCPATH='$locales' LC_ALL=en_GB.UTF-8"
fi
for _ in $(seq "$runs"); do
  "$driver" --sort-white "$made/games.pgn.gz" | sed -n 2p >>"$scratch/sort.quendral"
done
take_turns "$runs" "$scratch/sort" \
  gnu_sort "$locale_env sort -s -t\"\$(printf '\\t')\" -k2,2 '$made/rows.tsv' >/dev/null"

# Keys while the file lists, in a folder of its own so that the cursor goes
# from ".." to the file with one Down.
games_dir=$scratch
mkdir "$games_dir/g"
linked_copy "$made/games.pgn.gz" "$games_dir/g/games.pgn.gz"
. "$here/bench/private_tmux.sh"
private_tmux game-list
scratch_helper "$here/build/bench/app/quendral"
tmux_dir=$scratch
scratch=$games_dir
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; scratch=$tmux_dir stop_scratch_helpers
      rm -rf "$tmux_dir" "$games_dir"' EXIT INT TERM
# keys_while_listing PROGRAM NAME: the program lists the file in the tmux
# session NAME, logging its passes to passes.NAME.log; prints the longest
# pass from wait to wait, its processor time and the keys sent.
keys_while_listing() {
  log="$tmux_dir/passes.$2.log"
  tmux -L "$sock" -f /dev/null new-session -d -s "$2" -x 160 -y 50 -c "$tmux_dir/home" \
    "exec env $envs QUENDRAL_SLOW_PASS_MS=1 QUENDRAL_SLOW_PASS_LOG=$log '$1' '$games_dir/g' '$games_dir/g'"
  python3 - "$sock" "$log" "$2" <<'PY'
import re, subprocess, sys, time
sock, log, session = sys.argv[1], sys.argv[2], sys.argv[3]
def tmux(*a):
    return subprocess.run(["tmux", "-L", sock] + list(a), capture_output=True, text=True).stdout
def screen():
    return tmux("capture-pane", "-p", "-t", session)
def wait_for(text, limit=60):
    end = time.monotonic() + limit
    while text not in screen():
        if time.monotonic() > end:
            sys.exit("never showed: " + text + "\n" + screen())
        time.sleep(0.01)
wait_for("games.pgn.gz")
tmux("send-keys", "-t", session, "Down")
time.sleep(0.3)
tmux("send-keys", "-t", session, "M-k")
wait_for("reading, ")
t0 = time.monotonic()
keys = 0
while "reading, " in screen():
    tmux("send-keys", "-t", session, "Down")
    keys += 1
    time.sleep(0.05)
t1 = time.monotonic()
time.sleep(0.5)
# "slow pass N ms at S s (W ms from the wait to the next, ...)": N the loop's
# processor time, W the pass from wait to wait, S on the monotonic clock.
work = wall = 0
try:
    lines = open(log).read().splitlines()
except FileNotFoundError:
    lines = []  # no pass of 1 ms or more
for line in lines:
    m = re.match(r"slow pass (\d+) ms at ([\d.]+) s \((\d+) ms from the wait to the next", line)
    if m and t0 <= float(m.group(2)) <= t1:
        work, wall = max(work, int(m.group(1))), max(wall, int(m.group(3)))
print(wall, work, keys)
PY
  tmux -L "$sock" kill-session -t "$2" >/dev/null 2>&1 || true
}
set -- $(keys_while_listing "$here/build/bench/app/quendral" bench)
echo "keys while listing: $3 Down keys over the listing" >&2
if [ -n "$before" ]; then
  before_keys=$(keys_while_listing "$before/quendral" before)
  echo "keys while listing, the build given by --before: $(echo "$before_keys" | cut -d' ' -f3) Down keys" >&2
fi

figure_header
figure "longest loop pass while listing (wait to wait)" "$1" "" 1 ms "at most" 16
figure "longest loop pass while listing (processor)" "$2" "" 1 ms "at most" 16
figure "$games PGN games listed (.gz)" "$(median "$scratch/list.quendral")" "$(median "$scratch/list.zcat")" 1000 s ratio 1.5
figure "$games rows sorted by White" "$(median "$scratch/sort.quendral")" "$(median "$scratch/sort.gnu_sort")" 1000 s ratio 1
if [ -n "$before" ]; then
  figure "the same listing, the build given by --before" "$(median "$scratch/list.before")" \
    "$(median "$scratch/list.zcat")" 1000 s ratio 1.5
  figure "its longest loop pass while listing (wait to wait)" "$(echo "$before_keys" | cut -d' ' -f1)" "" 1 ms \
    "at most" 16
fi
