#!/bin/sh
# The Long files menu as a person meets it: on a folder below a folder whose
# long files are kept whole, the row "like the folders above" names the
# inherited rule and is marked as the one in force; on a file the action
# asks for a folder. The program runs in a private tmux server with its own
# HOME and XDG folders; the search helper it starts is ended with the check.
#   sh tests/long_files_menu.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=long
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch long-files
cd "$scratch"
mkdir -p "$scratch/files/logs"
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]
long_files_everything = ["$scratch/files"]

[keys]
long_files = ["F11"]
CONFIG
. "$here/support/slow_passes.sh"
echo "the quokka smiles" >"$scratch/files/notes.txt"

tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" -f /dev/null new-session -d -s long -x 120 -y 36 "$program $scratch/files"
wait_for "logs"
keys Home Down
wait_cursor "logs"
keys F11
wait_for "Like the folders above (Everything) · now"
keys Escape
wait_gone "Like the folders above"
keys End
wait_cursor "notes.txt"
keys F11
wait_for "Long files: put the cursor on a folder."
fail_on_slow_passes
echo "the Long files menu marks the inherited rule in force, and asks for a folder on a file"
