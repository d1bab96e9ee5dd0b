#!/bin/sh
# A word found inside a Go collection, as a person reaches it: the search
# helper reads the collection, the find dialog shows the hit in the file,
# and Enter on it opens the Go view on the game the word came from, at its
# first position, with the file left as it was.
#   sh tests/go_hit.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=go
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch go-hit
cd "$scratch"
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

# Forty games; only game 23 has Quokka, as Black, and only it opens on C17.
awk 'BEGIN {
  for (i = 1; i <= 40; i++) {
    black = i == 23 ? "Quokka Quinn" : "Player " i
    moves = i == 23 ? ";B[cc];W[pp]" : ";B[pd];W[dp]"
    printf "(;GM[1]SZ[19]PB[%s]PW[Rival %d]EV[Club night %d]RE[B+R]%s)\n", black, i, i, moves
  }
}' >"$scratch/files/club.sgf"
before=$(cksum <"$scratch/files/club.sgf")

start_helper "$program" "$scratch/cache"
tmux -L "$sock" -f /dev/null new-session -d -s go -x 120 -y 40 "$program $scratch/files"
wait_for "club.sgf"
keys C-f
wait_for "find: "
# The word inside the file comes once the helper has read it; typing again
# asks again.
i=0
until shows "IN FILES" && shows "Quokka"; do
  i=$((i + 1))
  [ $i -lt 60 ] || { echo "the helper never found quokka in the collection" >&2; screen >&2; exit 1; }
  keys C-u
  keys -l quokka
  sleep 1
done
wait_gone "building index"
# No name holds the word: the dialog's cursor stands on the hit in the file.
wait_selected "club.sgf"
keys Enter
wait_for "Quokka Quinn – Rival 23  B+R"
wait_for "Game 23 of 40"
wait_for "Before the first move"
keys Right
wait_for "1 ● C17  (move 1 of 2)"
# Esc goes back to the list of all forty games.
keys Escape
wait_for "Games: 40 of 40"
keys Escape
wait_gone "Games: 40 of 40"
[ "$(cksum <"$scratch/files/club.sgf")" = "$before" ] || { echo "the collection changed" >&2; exit 1; }
fail_on_slow_passes
echo "ok"
