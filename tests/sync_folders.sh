#!/bin/sh
# One folder made like another as a person does it: Ctrl+F2 compares the
# panels, Ctrl+F2 then 5 opens the plan of making the right like the left,
# Space also sends what is only on the right to the bin, Enter carries it
# out, and Ctrl+Z puts the right folder back as it was. The program runs in
# a private tmux server with its own HOME and XDG folders.
#   sh tests/sync_folders.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=syncf
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch sync-folders
mkdir -p "$scratch/L" "$scratch/R"
printf 'alpha' >"$scratch/L/a.txt"
printf 'beta' >"$scratch/L/b.txt"
printf 'gamma' >"$scratch/L/c.txt"
printf 'new d' >"$scratch/L/d.txt"
printf 'old d' >"$scratch/R/d.txt"
printf 'only here' >"$scratch/R/e.txt"
touch -d @1000000000 "$scratch"/R/*
touch -d @1100000000 "$scratch"/L/*
cp -a "$scratch/R" "$scratch/R.orig"
. "$here/support/slow_passes.sh"

tmux -L "$sock" -f /dev/null new-session -d -s syncf -x 130 -y 36 "$program $scratch/L $scratch/R"
wait_for "e.txt"
keys C-F2
wait_for "1 newer on the left (5 B)"
keys C-F2
wait_for "Make right like left"
keys 5
wait_for "Make R like L"
wait_for "4 steps: 3 to copy, 1 to replace, 0 to the bin"
keys Space
wait_for "5 steps: 3 to copy, 1 to replace, 1 to the bin"
wait_for "to the bin   e.txt"
keys Enter
wait_for "Copied 3, replaced 1, to the bin 1 · Ctrl+Z undoes it"
diff -r "$scratch/L" "$scratch/R"
# One kept folder in the bin, named for the run, and nothing else there.
binned=$(ls -A "$scratch/data/Trash/files")
[ "$(printf '%s\n' "$binned" | grep -Ec "^\.quendral-sync-[0-9]{8}-[0-9]{6}-[0-9]+-0$")" = 1 ] &&
  [ "$(printf '%s\n' "$binned" | wc -l)" = 1 ] ||
  { echo "not one kept folder in the bin: $binned" >&2; exit 1; }
keys C-z
i=0
until diff -r "$scratch/R" "$scratch/R.orig" >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "the undo did not put the right folder back" >&2; diff -r "$scratch/R" "$scratch/R.orig" >&2; screen >&2; exit 1; }
  sleep 0.1
done
fail_on_slow_passes
echo "the right folder made like the left one through its plan, and put back by Ctrl+Z"
