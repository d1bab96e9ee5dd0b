#!/bin/sh
# Ask as a person uses it: Ctrl+F7 opens the find dialog asking, a question
# and Enter show the question, the answer streamed from the model server
# and the numbered source it was made from. The search helper reads and
# embeds the files through a stand-in Ollama (tests/support/fake_ollama.py),
# which also answers the chat and keeps the request it got: the file's text
# reached it inside its numbered source block.
#   sh tests/ask_in_find.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=ask
. "$here/support/tmux_screen.sh"
program=$1
# The stand-in Ollama ends with the check.
fake_pid=
at_exit() { [ -z "$fake_pid" ] || kill "$fake_pid" 2>/dev/null; }
tmux_scratch ask-in-find
mkdir -p "$scratch/files"
python3 "$here/support/fake_ollama.py" "$scratch" >"$scratch/port" 2>"$scratch/fake.err" &
fake_pid=$!
i=0
until [ -s "$scratch/port" ]; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "the stand-in Ollama never listened" >&2; cat "$scratch/fake.err" >&2; exit 1; }
  sleep 0.1
done
port=$(head -n 1 "$scratch/port")
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]
meaning = true
meaning_engine = "ollama"
meaning_url = "http://127.0.0.1:$port"
meaning_model = "fake-embed"
ask_model = "qwen3:8b"
CONFIG
. "$here/support/slow_passes.sh"
echo "The rocket is named Tern and flies in May." >"$scratch/files/rocket.md"
echo "Shopping: bread, milk and apples for the week." >"$scratch/files/list.txt"
# Files are embedded once they have settled (unchanged for five minutes).
touch -d "1 hour ago" "$scratch/files/rocket.md" "$scratch/files/list.txt"

start_helper "$program" "$scratch/cache"
tmux -L "$sock" -f /dev/null new-session -d -s ask -x 120 -y 36 "$program $scratch/files"
wait_for "rocket.md"

# The helper embeds the files in its own time: until it has, the question
# finds nothing close, and is asked again.
i=0
while :; do
  keys C-F7
  wait_for "answers from the passages of your files"
  keys -l "What is the rocket called?"
  keys Enter
  wait_for "› What is the rocket called?"
  j=0
  while [ $j -lt 30 ] && ! shows "[1] " && ! shows "is close to the question"; do
    j=$((j + 1))
    sleep 0.1
  done
  shows "[1] " && break
  i=$((i + 1))
  [ $i -lt 25 ] || { echo "the rocket was never found by meaning" >&2; screen >&2; exit 1; }
  keys Escape
  sleep 0.3
  keys Escape
  wait_gone "› What is the rocket called?"
  sleep 1
done
wait_for "The rocket is called Tern [1]."
wait_for "[1] $scratch/files/rocket.md"
python3 - "$scratch/chat.json" "$scratch/files/rocket.md" <<'PY'
import json, sys
asked = json.load(open(sys.argv[1]))
system = asked["messages"][0]["content"]
block = '<source n="1" path="%s">\nThe rocket is named Tern and flies in May.' % sys.argv[2]
if block not in system:
    sys.exit("the rocket's text is not inside its source block:\n" + system)
if asked["messages"][-1]["content"] != "What is the rocket called?" or asked.get("think") is not False:
    sys.exit("the question went out otherwise: " + json.dumps(asked["messages"][-1]))
PY
fail_on_slow_passes
echo "Ask answers in the find dialog with its numbered source"
