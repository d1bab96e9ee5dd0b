#!/bin/sh
# The Space view as a person meets it: Alt+U measures the folder, shows its
# treemap with the By type and Largest files lists, and nothing of the
# panels beside its box; F4 on the selected big file, which is no text,
# says why on the view's status row; F8 and Enter delete it, and the view
# comes back without it and without measuring again. Inside a tar opened as
# a folder Space refuses. The program runs in a private tmux server with its
# own HOME and XDG folders.
#   sh tests/space_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=space
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch space-view
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/home/sp"
. "$here/support/slow_passes.sh"
head -c 3145728 /dev/zero >"$HOME/sp/big.iso"
for name in a b c d; do printf '0123456789' >"$HOME/sp/$name"; done
mkdir -p "$scratch/tarred/docs"
echo "inside" >"$scratch/tarred/docs/note.txt"
tar -C "$scratch/tarred" -cf "$HOME/bundle.tar" docs

# F4 is the built-in editor's.
unset VISUAL EDITOR
# The search helper reads only the check's own files.
start_helper_reading "$program" "$scratch/cache" "$scratch/home"
tmux -L "$sock" -f /dev/null new-session -d -s space -x 120 -y 40 "$program $HOME/sp"
wait_for "big.iso"
keys M-u
wait_for " Space: ~/sp · 3.0 MB in 5 files "
wait_for "By type"
wait_for "Largest files"
# The box leaves the first and the last column free: they show nothing
# (the pane's lines come without their trailing blanks).
screen | python3 -c '
import sys
lines = sys.stdin.read().split("\n")
sys.exit(any(line[:1] not in ("", " ") or len(line) >= 120 for line in lines))
' || { echo "the panels show beside the Space view" >&2; screen >&2; exit 1; }
keys F4
wait_for "big.iso: Not text: the built-in editor edits text files only."
shows " Space: ~/sp · 3.0 MB in 5 files " || { echo "F4 left the Space view" >&2; screen >&2; exit 1; }
keys F8
wait_gone " Space: ~/sp "
keys Enter
wait_for " Space: ~/sp · 40 B in 4 files "
shows "Measuring" && { echo "the view measured again after the delete" >&2; screen >&2; exit 1; }
[ ! -e "$HOME/sp/big.iso" ] || { echo "the file is still there" >&2; exit 1; }
keys Escape
wait_gone " Space: ~/sp "

pane=tarred
tmux -L "$sock" new-session -d -s tarred -x 120 -y 40 "$program $HOME"
wait_for "bundle.tar"
# Folders first: "..", "sp", then the tar, opened as a folder by Enter.
keys Down Down Enter
wait_for "docs"
keys M-u
wait_for "Space shows folders on a disk, not inside an archive, a snapshot, a package or a git history"
fail_on_slow_passes
echo "the Space view measures, says why F4 edits nothing, deletes without measuring again, and refuses an archive"
