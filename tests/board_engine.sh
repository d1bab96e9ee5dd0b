#!/bin/sh
# The chess engine beside the board, as a person sees it, with a fake UCI
# engine: a turns the analysis on and its line shows beside the board, the
# options it does not offer are named once, s saves the line played as new
# files beside the game file, and g reviews the whole game, keeps the
# review in the cache and draws its evaluations under the board.
#   sh tests/board_engine.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=board
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch board-engine
cd "$scratch"
mkdir -p "$scratch/files"
# Each engine process counts its searches: its third sees White four pawns
# up (in a review, the position after 1…d5).
cat >"$scratch/engine" <<ENGINE
#!/bin/sh
n=0
while IFS= read -r line; do
  case "\$line" in
    uci) printf 'id name Fake 1.2\noption name Hash type spin default 16 min 1 max 1024\nuciok\n' ;;
    isready) echo readyok ;;
    go*) n=\$((n+1)); cp=0; [ "\$n" = 3 ] && cp=400
      printf 'info depth 12 score cp %s pv e2e4\nbestmove e2e4\n' "\$cp" ;;
    quit) exit 0 ;;
  esac
done
ENGINE
chmod +x "$scratch/engine"
cat >"$scratch/config/quendral/config.toml" <<TOML
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]

[chess]
engine = "$scratch/engine"

[chess.engines.Fake]
multipv = 3
TOML
. "$here/support/slow_passes.sh"

cat >"$scratch/files/g.pgn" <<'PGN'
[Event "Club"]
[White "Anna"]
[Black "Bert"]
[Result "*"]

1. d4 d5 *
PGN

tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" -f /dev/null new-session -d -s board -x 160 -y 40 "$program $scratch/files/g.pgn"
wait_cursor g.pgn
keys M-k
wait_for "Games: 1 of 1"
keys Enter
wait_for "White to move"
keys a
wait_for "Fake 1.2 · depth 12 · 1 steps through the line"
wait_for "Options for Fake not sent: multipv: this engine does not offer it"
keys m
wait_for "Play a move:"
keys e 4 Enter
wait_for "Your line, played on from the start:"
keys s
wait_for "Saved as g line.pgn, next to this file"
keys s
wait_for "Saved as g line 2.pgn, next to this file"
for saved in "$scratch/files/g line.pgn" "$scratch/files/g line 2.pgn"; do
  [ "$(tail -n 1 "$saved")" = "1. e4 *" ] || { echo "$saved:"; cat "$saved"; exit 1; }
done
keys c a
wait_gone "Fake 1.2 · depth 12"
keys g
wait_for "Fake 1.2: the game analysed, 1 moves marked"
# Black's d5 threw four pawns away: marked in the move list. Under the
# board: the review's evaluation of the start, and its graph of the game
# (even, even, then high).
wait_for "1.d4 d5??"
wait_for "+0.00 █"
wait_for "▄▄▇"
keys End
wait_for "+4.00 █"
cached=$(ls "$scratch/cache/quendral/chess/"*.json)
grep -qE '^\{"engine":"Fake 1\.2","start":0,"plies":\[\{"node":0,"cp":0,"eval":"\+0\.00","mark":null,"best":\["e4"\],"mate":false\},\{"node":1,"cp":400,"eval":"\+4\.00","mark":4,"best":\[\],"mate":false\}\],"total":2,"done":true,"error":null,"start_mate":false\}$' \
  "$cached" || { cat "$cached"; exit 1; }
keys Escape
wait_for "Games: 1 of 1"
keys Escape
wait_gone "Games: 1 of 1"
keys F10
fail_on_slow_passes
echo "The engine's line shows beside the board, a played line is saved, a game is reviewed"
