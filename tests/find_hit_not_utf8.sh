#!/bin/sh
# A file found by a name that is not UTF-8 (a Latin-1 é) is the file on
# disk: F3 views it, F4 edits it, and Enter puts the panel's cursor on it,
# the name shown with U+FFFD for the byte. The search helper answers. The
# program runs in a private tmux server with its own HOME and XDG folders.
#   sh tests/find_hit_not_utf8.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=find
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch find-hit-not-utf8
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files/folder"
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]
CONFIG
unset VISUAL EDITOR
. "$here/support/slow_passes.sh"
printf 'latin1 content\n' >"$scratch/files/folder/$(printf 'caf\351.txt')"
printf 'other\n' >"$scratch/files/folder/zz.txt"
shown=$(printf 'caf\357\277\275.txt')

start_helper "$program" "$scratch/cache"
tmux -L "$sock" -f /dev/null new-session -d -s find -x 120 -y 36 "$program $scratch/files/folder"
wait_for "zz.txt"
keys C-f
wait_for "find: "
keys C-f
keys -l caf
wait_for "1 of 1"
wait_for " $shown "
wait_gone "building index"

# Opened from the hit, each shows the file's text; the dialog waits behind.
for key in F3 F4; do
  keys "$key"
  wait_for "latin1 content"
  keys Escape
  wait_for "find: "
done

# Enter goes once the dialog's cursor stands on the hit.
wait_selected " $shown "
keys Enter
wait_gone "find: "
wait_cursor "$shown"
fail_on_slow_passes
echo "a hit whose name is not UTF-8 opens and is gone to"
