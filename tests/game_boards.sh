#!/bin/sh
# Alt+K on the records of the other board games, as a person sees them in a
# 120 × 40 terminal: a PDN game names its variant, a KIF game shows whose
# move it is and the hands, a PBN deal counts the tricks as they are
# played, and an SGF game opens in the Go view with its moves and captures.
#   sh tests/game_boards.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=games
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch game-boards
cd "$scratch"
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

cat >"$scratch/files/d.pdn" <<'PDN'
[Event "Club"]
[GameType "20"]
[White "Ada"]
[Black "Bo"]

1. 32-28 19-23 *
PDN
cat >"$scratch/files/s.kif" <<'KIF'
先手：Alpha
後手：Beta
手数----指手---------消費時間--
   1 ７六歩(77)   ( 0:01/00:00:01)
KIF
cat >"$scratch/files/b.pbn" <<'PBN'
[Event "Club"]
[Board "1"]
[West "Wes"]
[North "Nor"]
[East "Eve"]
[South "Sam"]
[Dealer "S"]
[Vulnerable "None"]
[Deal "N:AKQJ.AKQ.AKQ.AKQ T987.JT9.JT9.JT9 6543.876.876.876 2.5432.5432.5432"]
[Declarer "S"]
[Contract "3NT"]
[Result "9"]
[Auction "S"]
1NT Pass 3NT Pass
Pass Pass
[Play "W"]
S2 SA ST S3
*
PBN
printf '(;SZ[9];B[ee];W[ii])\n' >"$scratch/files/g.sgf"

start() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t games >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s games -x 120 -y 40 "$program $1"
  wait_cursor "$(basename "$1")"
  keys M-k
}
before=$(cat "$scratch/files/d.pdn" "$scratch/files/s.kif" "$scratch/files/b.pbn" "$scratch/files/g.sgf" | cksum)

start "$scratch/files/d.pdn"
wait_for "Games: 1 of 1"
keys Enter
wait_for "International draughts, 10×10"
wait_for "White to move"
keys Right
wait_for "Black to move"
keys F10

start "$scratch/files/s.kif"
wait_for "Games: 1 of 1"
keys Enter
wait_for "Sente (▲) to move"
wait_for "Gote in hand: –"
keys Right
wait_for "Gote (△) to move"
keys F10

start "$scratch/files/b.pbn"
wait_for "Games: 1 of 1"
keys Enter
wait_for "Tricks: North–South 0 · East–West 0"
wait_for "Contract 3NT by S"
keys Right
wait_for "Tricks: North–South 1 · East–West 0"
keys F10

start "$scratch/files/g.sgf"
wait_for "Games: 1 of 1"
keys Enter
wait_for "Before the first move"
keys End
wait_for "2 ○ J1  (move 2 of 2)"
wait_for "Stones taken: Black 0 · White 0"
keys Escape
wait_gone "Stones taken"
keys F10

after=$(cat "$scratch/files/d.pdn" "$scratch/files/s.kif" "$scratch/files/b.pbn" "$scratch/files/g.sgf" | cksum)
[ "$before" = "$after" ] || { echo "a shown file changed" >&2; exit 1; }
fail_on_slow_passes
echo "Alt+K shows draughts, shogi, bridge and Go records on their own boards"
