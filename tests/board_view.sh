#!/bin/sh
# Alt+K on games files, as a person sees it: an opening book shows its move
# table with each move's share, a positions list steps to an entry that is
# no position and says so, a move typed on a position starts a line of the
# user's own, and a PGN file lists its games and opens one on the board,
# keys answered while tmux is slow to say whether it passes pictures on;
# keys typed at once after a sort key go by the sorted list.
#   sh tests/board_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=board
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch board-view
cd "$scratch"
mkdir -p "$scratch/files" "$scratch/books"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

# Two entries for the start position (key 463b96181691fc9c): e2e4 weighing
# 2 and d2d4 weighing 1.
printf '\106\073\226\030\026\221\374\234\003\034\000\002\000\000\000\000\106\073\226\030\026\221\374\234\002\333\000\001\000\000\000\000' \
  >"$scratch/books/b.bin"
cat >"$scratch/files/p.epd" <<'EPD'
rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - id "start";
# the entry after this comment is line 3
no position here
EPD

# start FILE [PREFIX]: the program on FILE's folder, run through PREFIX (a
# command such as "env NAME=VALUE"), with the cursor on FILE; then Alt+K.
start() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t board >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s board -x 120 -y 40 "${2:-} $program $1"
  wait_cursor "$(basename "$1")"
  keys M-k
}

start "$scratch/books/b.bin"
wait_for "Polyglot opening book · 2 entries"
wait_for "66.7 %"
shows "e4" || { screen; exit 1; }
keys Escape
wait_gone "Polyglot opening book"

start "$scratch/files/p.epd"
wait_for "Position 1 of 2"
wait_for "White to move"
keys Right
wait_for "Line 3 is no position"
keys Left
wait_for "Position 1 of 2"
keys m
wait_for "Play a move:"
keys e 4 Enter
wait_for "Your line, played on from the start:"
wait_for "Black to move"
keys Escape
wait_gone "Your line"
cat >"$scratch/files/g.pgn" <<'PGN'
[Event "Club"]
[White "Anna"]
[Black "Bert"]
[Result "1-0"]

1. d4 d5 2. c4 e6 1-0

[Event "Club"]
[White "Cora"]
[Black "Anna"]
[Result "0-1"]

1. e4 e5 0-1
PGN
# The first board asks tmux whether it passes a picture query on to the
# terminal. This tmux answers only when the check lets it (or when the
# program gives up on it): meanwhile the keys typed are handled, here
# typed on the command line.
late="$scratch/late-tmux"
mkdir "$late"
printf '#!/bin/sh\ntouch "%s/asked"\ni=0\nwhile [ ! -e "%s/answer" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done\necho off\n' \
  "$late" "$late" >"$late/tmux"
chmod +x "$late/tmux"
start "$scratch/files/g.pgn" "env PATH='$late':\"\$PATH\""
i=0
until [ -e "$late/asked" ]; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "tmux was never asked about its passthrough" >&2; exit 1; }
  sleep 0.1
done
keys x y z
wait_for "> xyz"
keys BSpace BSpace BSpace
wait_gone "> xyz"
touch "$late/answer"
wait_for "Games: 2 of 2 · sorted by # ↑"
keys Enter
wait_for "White to move"
wait_for "Game 1 of 2"
keys m
wait_for "Play a move:"
keys e 4 Enter
wait_for "Your line, played on from the start:"
keys Escape
wait_for "Games: 2 of 2"
keys Escape
wait_gone "Games: 2 of 2"

# Keys typed in one burst after a sort key move over the sorted rows, while
# the list is sorted on a job; the quit key on a game's board closes the
# view, where Esc goes back to the list.
awk 'BEGIN { for (i = 1; i <= 5000; i++)
  printf "[White \"W%d\"]\n[Black \"B%d\"]\n[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n", i, i }' \
  >"$scratch/files/many.pgn"
start "$scratch/files/many.pgn"
wait_for "Games: 5000 of 5000 · sorted by # ↑"
keys S End Enter
wait_for "Game 1 of 5000"
keys F10
wait_gone "Game 1 of 5000"
if shows "Games: 5000"; then screen; exit 1; fi
keys F10
fail_on_slow_passes
echo "Alt+K shows an opening book, a positions list and a games file on a board"
