#!/bin/sh
# The find dialog as a person uses it: the find key opens it, typing shows
# names while typing (after the syntax help too), a word inside a file
# shows the file with its snippet once the search helper has read it, an
# extension limits the names, and Enter on a folder found shows it in the
# panel. The program runs in a
# private tmux server with its own HOME and XDG folders; the search helper it
# starts is ended with it.
#   sh tests/find_dialog.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=find
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch find-dialog
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files/docs/sub"
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]
CONFIG
. "$here/support/slow_passes.sh"
echo "the quokka smiles" >"$scratch/files/docs/zebra-notes.txt"
echo "# zebra readme" >"$scratch/files/docs/zebra-readme.md"
echo "inside" >"$scratch/files/docs/sub/inner.txt"


start_helper "$program" "$scratch/cache"
tmux -L "$sock" -f /dev/null new-session -d -s find -x 120 -y 36 "$program $scratch/files"
wait_for "docs"
keys C-f
wait_for "find: "
wait_for "Everywhere"

keys -l zebra
wait_for "NAMES"
wait_for "zebra-notes.txt"

# The syntax help (F1) gives way to what is found at the next key that
# changes the query.
keys C-u
wait_gone "zebra-notes.txt"
keys F1
wait_for "Find (Everything syntax)"
keys -l zebra
wait_for "zebra-notes.txt"
wait_gone "Find (Everything syntax)"

# Words inside files come once the helper has read them; typing again asks again.
i=0
until shows "IN FILES" && shows "quokka smiles"; do
  i=$((i + 1))
  [ $i -lt 60 ] || { echo "never found quokka inside a file" >&2; screen >&2; exit 1; }
  keys C-u
  keys -l quokka
  sleep 1
done

keys C-u
keys -l ext:md
wait_for "zebra-readme.md"
wait_gone "zebra-notes.txt"

keys C-u
keys -l sub
wait_for " sub/ "
wait_gone "building index"
# Enter goes once the dialog's cursor stands on sub.
wait_selected " sub/ "
keys Enter
wait_gone "find: "
wait_for "zebra-notes.txt"
wait_cursor "sub"
if shows "inner.txt"; then echo "went into sub instead of showing it" >&2; screen >&2; exit 1; fi
# The panel's cursor (the theme's cursor background, #00aaaa) stands on sub.
tmux -L "$sock" capture-pane -e -p -t find | grep -F " sub " | grep -qF "48;2;0;170;170" ||
  { echo "the cursor is not on sub" >&2; screen >&2; exit 1; }

# Inside a folder the helper does not read, words are searched in this folder
# only after a step; at 120 columns the row keeps its key and verb whole and
# its own text gives way.
unread="$scratch/a-folder-with-a-rather-long-name-that-the-search-helper-was-never-asked-to-read"
mkdir -p "$unread"
tmux -L "$sock" new-session -d -s keep "sleep 3600"
tmux -L "$sock" kill-session -t find
tmux -L "$sock" -f /dev/null new-session -d -s find -x 120 -y 36 "$program $unread"
wait_for "never-asked-to-read"
keys C-f
wait_for "find: "
keys C-f
keys -l quokka
wait_for "Enter: Read this folder too"
fail_on_slow_passes
echo "the find dialog finds names and words and goes to a hit"
