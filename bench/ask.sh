#!/usr/bin/env bash
# Ask in the find dialog: the time from Enter on a question to the first
# text of its answer on screen, with a stand-in Ollama
# (tests/support/fake_ollama.py) whose first streamed line comes L ms after
# the chat request, and a search store of about 10,000 passages. No peer:
# the goal is at most L + 50 ms (the sources gathered through the helper,
# the request sent, the piece drawn). Not run in CI.
#
#   bash bench/ask.sh [--rounds N] [--files N] [--latency MS]
#
# --rounds   questions timed (default 10)
# --files    files of about ten passages each in the store (default 1000)
# --latency  L, the stand-in's wait before its first line (default 300)
#
# The files are made once per run and dated an hour back, so that the
# search helper embeds them at once; the script asks until the answer
# names its source (the store is ready), then times each question from
# sending Enter to the pane showing one more answer than before, the keys
# sent and the screen looked at through a control client of tmux after
# each piece of the program's output (bench/pane_outputs.py): a tmux
# process a key and a capture-pane process every 5 ms put 23-48 ms before
# the program read Enter and up to 60 ms after its frame.
#
# QUENDRAL_PROGRAM names the program to measure; by default the release
# program is built in build/bench.
#
# Measured 2026-12-15 on the shared machine (load average 10-15 on 8 CPUs)
# with the debug build with sanitizers only (QUENDRAL_PROGRAM, 300 files, 5
# questions): L = 300 gave 343-379 ms (median 357.5), L = 0 gave 55-87 ms
# (median 72), near the goal but not within it; before libcurl was opened
# while the sources are gathered (it took some 20 ms of that build after
# them) L = 0 gave 100-122 ms.
#
# Measured 2026-12-17 with the release build, the bench and everything it
# starts on two CPUs (load average 2-4; --rounds 5, --files 100), two runs
# each, back to back: 393 and 403 ms while libcurl was opened at Enter (its
# dlopen, 15-30 ms, holds up the making of threads, so the sources were
# asked for late), 353 and 360 ms once the find dialog opens it while the
# question is typed. Timestamps added for that measurement put 23-48 ms of
# the figure before the program reads Enter (tmux send-keys) and 15-60 ms
# after its frame (the capture loop on the busy CPUs); Enter read to the
# answer's frame took L + 14 to L + 37 ms.
set -eu

rounds=10
files=1000
latency=300
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --latency) latency=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
sh "$here/scripts/install-deps.sh" tmux python3
program=${QUENDRAL_PROGRAM:-}
if [ -z "$program" ]; then
  cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
    -DQUENDRAL_BENCH=ON >/dev/null
  cmake --build "$here/build/bench" -j 2 --target quendral
  program="$here/build/bench/app/quendral"
fi

. "$here/bench/private_tmux.sh"
private_tmux ask
fake_pid=
helper_pid=
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; [ -z "$fake_pid" ] || kill "$fake_pid" 2>/dev/null || true
      [ -z "$helper_pid" ] || kill "$helper_pid" 2>/dev/null || true; stop_scratch_helpers; rm -rf "$scratch"' EXIT INT TERM

mkdir -p "$scratch/config/quendral" "$scratch/files"
echo "Making $files files ..." >&2
awk -v n="$files" -v dir="$scratch/files" 'BEGIN {
  srand(7)
  split("river stone lamp garden window paper letter market winter summer bridge harbour music number table", w, " ")
  for (f = 1; f <= n; f++) {
    out = sprintf("%s/note-%05d.txt", dir, f)
    for (p = 0; p < 10; p++) {
      line = ""
      for (k = 0; k < 110; k++) line = line w[int(rand() * 15) + 1] " "
      print line "\n" > out
    }
    close(out)
  }
}'
echo "The rocket is named Tern and flies in May." >"$scratch/files/rocket.md"
find "$scratch/files" -type f -exec touch -d "1 hour ago" {} +

FIRST_LINE_MS=$latency python3 "$here/tests/support/fake_ollama.py" "$scratch" >"$scratch/port" &
fake_pid=$!
until [ -s "$scratch/port" ]; do sleep 0.1; done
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

env -i $envs PATH=/usr/bin:/bin "$program" --index-helper --stay </dev/null >/dev/null 2>"$scratch/helper.err" &
helper_pid=$!
tmux -L "$sock" -f /dev/null new-session -d -s ask -x 140 -y 50 "env -i $envs PATH=/usr/bin:/bin $program $scratch/files"
pane_text() { tmux -L "$sock" capture-pane -p -t ask; }
answers() { pane_text | grep -c "The rocket is called" || true; }

echo "Waiting until the store answers with the rocket ..." >&2
sleep 1
tmux -L "$sock" send-keys -t ask C-F7
tries=0
until pane_text | grep -qF "rocket.md"; do
  tries=$((tries + 1))
  [ $tries -lt 600 ] || { echo "the store never found the rocket" >&2; pane_text >&2; exit 1; }
  tmux -L "$sock" send-keys -t ask -l "What is the rocket called?"
  tmux -L "$sock" send-keys -t ask Enter
  # Its answer names the rocket's file, at most 3 s before asking again.
  for _ in $(seq 1 100); do
    pane_text | grep -qF "rocket.md" && break
    sleep 0.02
  done
done
sleep 1

times="$scratch/times"
# The rounds are driven through a control client of the server
# (bench/pane_outputs.py): the keys go in without a tmux process each, and
# the screen is looked at after each piece of the program's output.
python3 - "$here/bench" "$sock" "$rounds" <<'PY' | tee "$times" >&2
import sys, time
sys.path.insert(0, sys.argv[1])
from pane_outputs import PaneOutputs, tmux_quoted
sock, rounds = sys.argv[2], int(sys.argv[3])
pane = PaneOutputs(sock, "ask", "ask")
def keys(*names):
    pane.command("send-keys -t %s %s" % (pane.target, " ".join(names)))
def answers(screen):
    return screen.count("The rocket is called")
for _ in range(rounds):
    # One exchange at a time on screen: Esc twice ends the conversation,
    # Ctrl+F7 asks afresh.
    for name in ("Escape", "Escape", "C-F7"):
        keys(name)
        time.sleep(0.3)
    keys("-l", tmux_quoted("What is the rocket called?"))
    time.sleep(0.2)
    before = answers(pane.screen())
    ms = pane.key_until("Enter", lambda screen: answers(screen) > before)
    print("%.1f" % (ms if ms is not None else 60000), flush=True)
pane.close()
PY
[ "$(grep -c . "$times")" = "$rounds" ] || { echo "the timed rounds did not all finish" >&2; exit 1; }
figure_header
figure "Enter to the first answer text (L = $latency ms)" "$(median "$times")" "" 1 ms "at most" $((latency + 50))
