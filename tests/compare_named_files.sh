#!/bin/sh
# Two files of one folder named on the command line, as a person compares
# them: each panel opens on the folder with its cursor on the file it was
# given, and Shift+F2 compares the two at once.
#   sh tests/compare_named_files.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=cmp
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch compare-named
cd "$scratch"
mkdir -p "$scratch/files"
printf 'one\ntwo\n' >"$scratch/files/a.txt"
printf 'one\nzwei\n' >"$scratch/files/b.txt"
printf 'x\n' >"$scratch/files/c.txt"
. "$here/support/slow_passes.sh"

start_helper_reading "$program" "$scratch/cache" "$scratch/files"
# Named in either order: each panel keeps its own file.
for pair in "a.txt b.txt" "b.txt a.txt"; do
  set -- $pair
  tmux -L "$sock" kill-session -t cmp >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s cmp -x 130 -y 36 \
    "$program $scratch/files/$1 $scratch/files/$2"
  wait_cursor "$1"
  # The right panel's foot, beside the left one's, names its own file.
  wait_for "║║$2 "
  keys S-F2
  wait_for "$1 ↔ $2"
  wait_for "1 change · 1 line removed · 1 line added"
  keys Escape
  wait_gone "$1 ↔ $2"
  keys F10
done
fail_on_slow_passes
echo "two files of one folder named at the start are the ones Shift+F2 compares"
