#!/bin/sh
# The icons in front of the panel's names, as a person sees them: started
# on a folder of a .md, a .rs and a .py file, the cursor moved onto the
# first and Insert pressed (it marks the file and moves on), the plain row
# shows its icon in the icon's own colour, while the marked row and the
# cursor's row show theirs in the row's colours.
#   sh tests/panel_icons.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=icons
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch panel-icons
mkdir -p "$scratch/files"
: >"$scratch/files/a.md"
: >"$scratch/files/b.rs"
: >"$scratch/files/c.py"

tmux -L "$sock" -f /dev/null new-session -d -s icons -x 100 -y 12 "$program $scratch/files $scratch/home"
wait_for "c.py"
keys Down
wait_cursor "a.md"
keys IC
# (With a mark the foot counts the marks instead of naming the cursor's entry.)
wait_for "1 marked"

# The row of NAME as tmux holds it, colours and all.
row() { tmux -L "$sock" capture-pane -e -p -t icons | grep -F " $1" | head -n 1; }
# The icons (the icon font's markdown, rust and python glyphs) and their
# colours: #42a5f5, #dea584 and #3572a5.
md=$(printf '\356\234\276') rs=$(printf '\356\236\250') py=$(printf '\356\234\274')
fail() { echo "$1" >&2; tmux -L "$sock" capture-pane -e -p -t icons | grep -F -e a.md -e b.rs -e c.py >&2; exit 1; }
row c.py | grep -qF "$(printf '\033[38;2;53;114;165m')$py" || fail "the plain row's icon is not in its own colour"
row a.md | grep -qF "$md" || fail "the marked row lost its icon"
row b.rs | grep -qF "$rs" || fail "the cursor's row lost its icon"
! row a.md | grep -qF "38;2;66;165;245m" || fail "the marked row's icon took its own colour"
! row b.rs | grep -qF "38;2;222;165;132m" || fail "the cursor's row's icon took its own colour"
echo "ok"
