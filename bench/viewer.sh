#!/usr/bin/env bash
# The viewer on big files, beside its peers in the same rounds: F3 on a
# 1 GB log beside `less` (the time until the first screen shows, the time
# End, less's G, takes to show the last line, and the resident size then),
# and a search for a word that is not there in a 200 MB log beside
# `grep -c` on the same file. Each round runs Quendral and its peer one
# after the other (the order alternating), so that both meet the same load
# of the machine; every figure is the median of the rounds. Each program
# runs in a private tmux server (own HOME and XDG folders). Quendral starts
# on the log (its panel's cursor on it) and the clock starts when F3 is
# sent; less starts with the clock. The search is timed from Enter in the
# search prompt, once the log's lines are counted, until "Not found"
# shows, both the key and the looks at the screen going through one
# control-mode client of the tmux server (bench/pane_outputs.py): a tmux
# command of its own, or a `date`, costs a process, which took 30 to 80 ms
# on a busy machine, about half of grep's whole time; grep -c is timed by
# bash's own clock. Not part of CI.
#
#   bash bench/viewer.sh [rounds]      (default 3)
#
# Builds the release program first (unless QUENDRAL names a build); the
# logs are made once and kept in ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}.
#
# Prints one line a figure: what, Quendral, peer, ratio, goal, met or not.
# Figures: see the note at the end of this file.
set -eu

rounds=${1:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
log="$cache/big-1g.log"
small="$cache/big-200m.log"
first="2024-01-01T00:00:00.000001 INFO  request 1 served"
last_line="end of the log: 0000000000"
missing="zebracrossing"

sh "$here/scripts/install-deps.sh" tmux less python3

if [ -z "${QUENDRAL:-}" ]; then
  make -C "$here" --no-print-directory build
  QUENDRAL="$here/build/release/app/quendral"
fi
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
quendral=$(absolute "$QUENDRAL")

# About 1 GB of log lines of 60 to 130 bytes, and a last line to look for.
if [ ! -f "$log.done" ]; then
  echo "Making $log ..." >&2
  mkdir -p "$cache"
  python3 - "$log" "$last_line" <<'PY'
import sys
path, last = sys.argv[1], sys.argv[2]
words = ["GET /api/items", "POST /login", "cache miss for key", "slow query on table orders",
         "user session renewed", "disk usage at 71%"]
with open(path, "w") as out:
    size, i = 0, 1
    while size < 1_000_000_000:
        line = "2024-01-01T00:00:00.%06d INFO  request %d served: %s\n" % (i % 1000000, i, words[i % 6] * (1 + i % 2))
        out.write(line)
        size += len(line)
        i += 1
    out.write(last + "\n")
PY
  touch "$log.done"
fi
# Its first 200 MB in whole lines.
if [ ! -f "$small.done" ]; then
  head -c 200000000 "$log" | sed '$d' >"$small"
  touch "$small.done"
fi

. "$here/bench/private_tmux.sh"
private_tmux viewer
# The program is started on hard links to the logs in a folder of their
# own: in the cache folder its panel would measure the sizes of the other
# benches' trees (a million files) beside the search. The search helper it
# starts names only that folder: left to its default it would walk the
# whole machine beside every figure.
mkdir -p "$scratch/logs" "$scratch/config/quendral"
for f in "$log" "$small"; do ln "$f" "$scratch/logs/" 2>/dev/null || ln -s "$f" "$scratch/logs/"; done
log="$scratch/logs/$(basename "$log")"
small="$scratch/logs/$(basename "$small")"
printf '[search]\ntext = false\nname_roots = ["%s"]\n' "$scratch/logs" >"$scratch/config/quendral/config.toml"
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"

now_ns() { date +%s%N; }
screen() { tmux -L "$sock" capture-pane -p -t bench:run 2>/dev/null; }
shows() { screen | grep -qF -- "$1"; }
wait_for() { for _ in $(seq 1 30000); do shows "$1" && return 0; done; return 1; }
kb() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$2/status" 2>/dev/null || echo 0; }
ms_since() { echo $(( ($(now_ns) - $1) / 1000000 )); }

# Quendral in the window "run" on FILE, its panel's cursor on it.
start_quendral() {
  tmux -L "$sock" new-window -d -t bench -n run -c "$scratch/home" "exec env $envs $quendral $(printf '%q' "$1")"
  wait_for "$(basename "$1")"
  sleep 0.5
}

# Each prints "first_ms end_ms rss_kb" for one run.
viewer_quendral() {
  local t0 t1 pid
  start_quendral "$log"
  t0=$(now_ns)
  tmux -L "$sock" send-keys -t bench:run F3
  wait_for "$first"
  t1=$(ms_since "$t0")
  t0=$(now_ns)
  tmux -L "$sock" send-keys -t bench:run End
  wait_for "$last_line"
  pid=$(tmux -L "$sock" display -p -t bench:run '#{pane_pid}')
  echo "$t1 $(ms_since "$t0") $(kb VmRSS "$pid")"
  tmux -L "$sock" kill-window -t bench:run
}
viewer_less() {
  local t0 t1 pid
  t0=$(now_ns)
  tmux -L "$sock" new-window -d -t bench -n run -c "$scratch/home" "exec env $envs less $(printf '%q' "$log")"
  wait_for "$first"
  t1=$(ms_since "$t0")
  t0=$(now_ns)
  tmux -L "$sock" send-keys -t bench:run G
  wait_for "$last_line"
  pid=$(tmux -L "$sock" display -p -t bench:run '#{pane_pid}')
  echo "$t1 $(ms_since "$t0") $(kb VmRSS "$pid")"
  tmux -L "$sock" kill-window -t bench:run
}

# Each prints "ms" of a search that finds nothing in the 200 MB log.
search_quendral() {
  local t0
  start_quendral "$small"
  tmux -L "$sock" send-keys -t bench:run F3
  # The lines are counted once the title no longer says "so far".
  for _ in $(seq 1 30000); do
    screen | head -1 | grep -qE '[0-9] lines ' && ! screen | head -1 | grep -qF 'so far' && break
  done
  tmux -L "$sock" send-keys -t bench:run / "$missing"
  wait_for "Search: $missing"
  QUENDRAL_BENCH_DIR="$here/bench" python3 - "$sock" "Not found: $missing" <<'EOF'
import os, sys
sys.path.insert(0, os.environ["QUENDRAL_BENCH_DIR"])
from pane_outputs import PaneOutputs
pane = PaneOutputs(sys.argv[1], "bench:run", "bench")
ms = pane.key_until("Enter", sys.argv[2])
pane.close()
print("%.0f" % ms if ms is not None else "")
EOF
  tmux -L "$sock" kill-window -t bench:run
}
# Timed by bash's own clock, which costs no process.
search_grep() {
  local t0=$EPOCHREALTIME
  grep -c "$missing" "$small" >/dev/null || true
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}

# Warm the page cache and each program once.
cat "$log" >/dev/null
viewer_quendral >/dev/null
viewer_less >/dev/null
search_quendral >/dev/null

: >"$scratch/q_view" >"$scratch/l_view" >"$scratch/q_search" >"$scratch/g_search"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    viewer_quendral >>"$scratch/q_view"; viewer_less >>"$scratch/l_view"
    search_quendral >>"$scratch/q_search"; search_grep >>"$scratch/g_search"
  else
    viewer_less >>"$scratch/l_view"; viewer_quendral >>"$scratch/q_view"
    search_grep >>"$scratch/g_search"; search_quendral >>"$scratch/q_search"
  fi
done

ls -lL "$log" "$small" | awk '{printf "%s: %.0f MB\n", $NF, $5 / 1e6}'
echo "rounds: $rounds (medians)"
figure_header
figure "first screen, 1 GB (less)" "$(median "$scratch/q_view" 1)" "$(median "$scratch/l_view" 1)" 1000 s none 0
figure "End to the last line, 1 GB (less G)" "$(median "$scratch/q_view" 2)" "$(median "$scratch/l_view" 2)" 1000 s "at most" 0.5
figure "resident at the end, 1 GB (less)" "$(median "$scratch/q_view" 3)" "$(median "$scratch/l_view" 3)" 1024 MB "at most" 64
figure "word not there, 200 MB (grep -c)" "$(median "$scratch/q_search" 1)" "$(median "$scratch/g_search" 1)" 1000 s ratio 2

# Figures (release build, 2 cores, three runs of 5 rounds, load 12):
# first screen 0.086 to 0.117 s (less 0.059 to 0.074 s), End 0.106 to
# 0.122 s (less 0.107 to 0.110 s), resident 11.3 to 12.2 MB (less 2.5 MB),
# the word not there 0.050 to 0.068 s beside grep -c's 0.080 to 0.096 s,
# 0.62 to 0.80 x. Each figure of a key moves by some 50 ms a run on a busy
# machine. The search alone takes some 28 ms on the 200 MB log, two thirds
# of it the kernel's copy of the file's pages (a mapping of the file cost
# more on the test machine's virtual processors); it took some 40 ms when
# it copied the boundaries of every line it searched from the index and
# scanned sixteen bytes at a time (0.080 s beside grep -c's 0.094 s in
# 15 rounds at load 8, where this one took 0.056 s, both with the fixed
# look at the screen below). Until
# bench/pane_outputs.py kept only the answers of its own commands, about
# half the runs took the screen as the look before had seen it, and the
# text waited for the next look, 50 ms later: 0.106 s beside 0.049 s,
# 2.16 x, for the older search.
# Before the logs had a folder of their own, the program measured the
# sizes of the cache's other trees (a million files) and its search
# helper walked the whole machine during the search: 3.1 x at load 6,
# 8.4 x at load 8; each key and each look at the screen then cost a
# process of its own (the same program measured 1.7 to 1.9 x that way).
