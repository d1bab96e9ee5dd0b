#!/bin/sh
# Search by meaning whose model server is down, as a person meets it: the
# search helper of an earlier run still runs without meaning when
# config.toml is changed by hand to turn it on, with an Ollama address
# where nothing listens. The program started then has that helper start
# again with the settings of the file, and says the server does not answer:
# Find's About group says meaning has stopped and why, where it offered to
# set meaning up, and Settings → Finding files says the server at that
# address does not answer.
#   sh tests/meaning_server_down.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=down
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch meaning-server-down
cd "$scratch"
mkdir -p "$scratch/files"
for animal in otter seal whale; do
  echo "The $animal swims in cold water and dives for fish." >"$scratch/files/$animal.txt"
done
# Settled files: a helper with meaning on asks the server for their vectors at once.
touch -d "1 hour ago" "$scratch"/files/*
roots="name_roots = [\"$scratch/files\"]
text_roots = [\"$scratch/files\"]"
printf '[search]\n%s\n' "$roots" >"$scratch/config/quendral/config.toml"
start_helper "$program" "$scratch/cache"

# Nothing listens on port 1 of this machine.
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
$roots
meaning = true
meaning_engine = "ollama"
meaning_url = "http://127.0.0.1:1"
meaning_model = "bge-m3"
ask_model = "qwen3:8b"
CONFIG
. "$here/support/slow_passes.sh"
tmux -L "$sock" -f /dev/null new-session -d -s down -x 120 -y 36 "$program $scratch/files"
wait_for "otter.txt"

keys C-f
wait_for "Everywhere"
keys -l "about: animals in water"
# The query is asked again (its last letter taken away and typed anew)
# until the helper that answers reads search by meaning as the file sets it.
i=0
while :; do
  j=0
  while [ $j -lt 30 ] && ! shows "Meaning has stopped: "; do
    j=$((j + 1))
    sleep 0.1
  done
  shows "Meaning has stopped: " && break
  i=$((i + 1))
  [ $i -lt 20 ] || { echo "Find never said that meaning has stopped" >&2; screen >&2; exit 1; }
  keys BSpace
  sleep 0.2
  keys -l "r"
done
wait_for "Meaning has stopped: http://127.0.0.1:1: Couldn't connect to server · Enter: Fix"
if shows "Find files about your words too"; then
  echo "Find still offers to set meaning up:" >&2
  screen >&2
  exit 1
fi
keys Escape
wait_gone "Everywhere"

keys F12
wait_for "Privacy and updates"
# The overview's first row leads to Finding files; its third row is the
# meaning line, whose explanation the foot shows.
keys Enter
wait_for "How much Find does"
keys Down
keys Down
wait_for "The server at 127.0.0.1:1 does not answer. Is it running?"
fail_on_slow_passes
echo "Find and Settings say the meaning server does not answer"
