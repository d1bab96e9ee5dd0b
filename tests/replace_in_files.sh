#!/bin/sh
# Replace in files as a person does it: Alt+R over a folder of three files
# with foo, "foo", Tab, "bar", Enter shows the preview with every change
# ticked; Down into it and Enter writes them, Ctrl+Z puts every byte back.
# The program runs in a private tmux server with its own HOME, XDG folders
# and TMPDIR.
#   sh tests/replace_in_files.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=replace
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch replace
cd "$scratch"
mkdir -p "$scratch/tmp" "$scratch/files/sub"
chmod 700 "$scratch/tmp"
printf 'foo\n' >"$scratch/files/a.txt"
printf 'one foo two\r\n' >"$scratch/files/b.txt"
printf 'x\nfoo\n' >"$scratch/files/sub/c.txt"
printf 'nothing\n' >"$scratch/files/d.txt"
cp -R "$scratch/files" "$scratch/orig"
export TMPDIR="$scratch/tmp"
. "$here/support/slow_passes.sh"

start_helper_reading "$program" "$scratch/cache" "$scratch/files"
tmux -L "$sock" -f /dev/null new-session -d -s replace -x 120 -y 36 "$program $scratch/files"
wait_cursor ".."
keys M-r
wait_for "Find and replace in"
keys -l foo
keys Tab
keys -l bar
keys Enter
wait_for "3 changes in 3 files ticked"
keys Down
wait_for "Space tick or untick"
keys Enter
wait_for "Replaced 3 in 3 files · Ctrl+Z undoes it"
[ "$(cat "$scratch/files/b.txt")" = "$(printf 'one bar two\r')" ] || { echo "b.txt not written" >&2; exit 1; }
# The backups lie in one private folder of this run, with its lock.
for backups in "$scratch/tmp"/quendral-replace-*; do
  [ "$(stat -c %a "$backups")" = 700 ] && [ -f "$backups/.lock" ] ||
    { echo "the backup folder is not private or has no lock: $(ls -ld "$backups")" >&2; exit 1; }
done
keys C-z
i=0
until diff -r "$scratch/orig" "$scratch/files" >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "undo did not restore the files:" >&2; diff -r "$scratch/orig" "$scratch/files" >&2; screen >&2; exit 1; }
  sleep 0.1
done
fail_on_slow_passes
echo "Alt+R previews 3 changes in 3 files, writes them, and Ctrl+Z puts them back"
