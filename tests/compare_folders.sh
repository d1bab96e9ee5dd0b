#!/bin/sh
# Two folders compared as a person does it: Ctrl+F2 on the two panels says
# what differs in the status line and badges the entries, Ctrl+F2 then 2
# leaves only the differing entries, 4 ends the compare. The program runs
# in a private tmux server with its own HOME and XDG folders; the search
# helper it starts is ended with the check.
#   sh tests/compare_folders.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=cmpf
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch compare-folders
mkdir -p "$scratch/left" "$scratch/right"
i=1
while [ $i -le 12 ]; do
  printf 'abcd' >"$scratch/left/same$i.txt"
  printf 'abcd' >"$scratch/right/same$i.txt"
  i=$((i + 1))
done
printf 'wxyz' >"$scratch/left/extra.txt"
touch -d @1000000000 "$scratch"/left/* "$scratch"/right/*
. "$here/support/slow_passes.sh"

tmux -L "$sock" -f /dev/null new-session -d -s cmpf -x 130 -y 36 "$program $scratch/left $scratch/right"
wait_for "extra.txt"
wait_for "same12.txt"
keys C-F2
wait_for "1 only on the left (4 B) · 12 the same (48 B)"
wait_for "+ "
keys C-F2
wait_for "Show the differences only"
keys 2
wait_gone "same1.txt"
wait_for "extra.txt"
keys C-F2
wait_for "Show everything again"
keys 4
wait_for "No longer comparing the folders"
wait_for "same1.txt"
fail_on_slow_passes
echo "two folders compared show what differs, the differences alone, and end on 4"
