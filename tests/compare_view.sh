#!/bin/sh
# Two files compared as a person does it: both marked, Shift+F2 opens the
# compare view on the one change, > copies it into the right file, F2
# saves it, and the right file is then the left one byte for byte. The
# program runs in a private tmux server with its own HOME and XDG folders;
# the search helper it starts is ended with the check.
#   sh tests/compare_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=cmp
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch compare-view
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
i=1
while [ $i -le 100 ]; do
  echo "line $i" >>"$scratch/files/a.txt"
  if [ $i -eq 41 ]; then echo "line forty-one" >>"$scratch/files/b.txt"; else echo "line $i" >>"$scratch/files/b.txt"; fi
  i=$((i + 1))
done
. "$here/support/slow_passes.sh"

# The search helper reads only the check's own files.
start_helper_reading "$program" "$scratch/cache" "$scratch/files"
tmux -L "$sock" -f /dev/null new-session -d -s cmp -x 130 -y 36 "$program $scratch/files"
wait_for "b.txt"
keys Down Insert Insert
keys S-F2
wait_for "a.txt ↔ b.txt"
wait_for "1 change · 1 line removed · 1 line added"
wait_for "line forty-one"
keys '>'
wait_for "Copied to the other side"
keys F2
wait_for "Saved"
wait_for "The texts are the same"
keys Escape
wait_gone "a.txt ↔ b.txt"
cmp "$scratch/files/a.txt" "$scratch/files/b.txt" || { echo "b.txt was not made like a.txt" >&2; exit 1; }
fail_on_slow_passes
echo "a change copied in the compare view and saved makes the right file like the left"
