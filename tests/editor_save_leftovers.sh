#!/bin/sh
# A save of the built-in editor cut short by the end of the program (here
# the file-size limit kills it in the middle of writing the temporary copy)
# leaves its temporary file behind only until the next start, which
# removes it. The program runs in a private tmux server with its own HOME
# and XDG folders.
#   sh tests/editor_save_leftovers.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch save-leftovers
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext = false\n' "$scratch/files" >"$scratch/config/quendral/config.toml"
unset VISUAL EDITOR
# 4 MB of text: its temporary copy passes the limit of 1 MB set below.
i=0
line="the quick brown fox jumps over the lazy dog, again and again and again"
while [ $i -lt 2 ]; do line="$line $line"; i=$((i + 1)); done
i=0
while [ $i -lt 15000 ]; do echo "$line"; i=$((i + 1)); done >"$scratch/files/big.txt"

leftovers() { ls -A "$scratch/files" | grep -c '^\.big\.txt\.quendral-.*\.tmp$' || true; }
shows() { tmux -L "$sock" capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; }
wait_for() {
  i=0
  while ! shows "$1" "$2"; do
    i=$((i + 1))
    [ $i -lt 300 ] || { echo "never showed: $2" >&2; tmux -L "$sock" capture-pane -p -t "$1" >&2; exit 1; }
    sleep 0.1
  done
}

tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" new-session -d -s cut -x 120 -y 30 \
  "ulimit -f 2048; exec $program $scratch/files/big.txt"
# The panel's foot names the file under the cursor.
wait_for cut "║big.txt "
tmux -L "$sock" send-keys -t cut F4
wait_for cut "Ctrl+S"
tmux -L "$sock" send-keys -t cut x C-s
i=0
while tmux -L "$sock" has-session -t cut 2>/dev/null; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "the save was not cut short" >&2; exit 1; }
  sleep 0.1
done
[ "$(leftovers)" -ge 1 ] || { echo "no temporary file was left to clean up" >&2; ls -A "$scratch/files" >&2; exit 1; }

# The next start removes it.
tmux -L "$sock" new-session -d -s again -x 120 -y 30 "$program $scratch/files"
wait_for again "big.txt"
i=0
while [ "$(leftovers)" -ne 0 ]; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "the next start left the temporary file:" >&2; ls -A "$scratch/files" >&2; exit 1; }
  sleep 0.1
done
echo "the next start removes what a cut-short save left"
