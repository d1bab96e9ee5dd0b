#!/usr/bin/env bash
# F3 on a 1 GB log beside `less` in the same run: the time until the first
# screen of the file shows, the time End (less: G) takes to show the last
# line, and the resident size once it shows. Each program runs in a private
# tmux server (own HOME and XDG folders). Quendral starts on the log (its
# panel's cursor on it) and the clock starts when F3 is sent; less starts
# with the clock. Not part of CI.
#
#   bash bench/viewer.sh [runs]      (default 3 runs each, median shown)
#
# Builds the release program first (unless QUENDRAL names a build); the log
# is made once and kept in ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}.
#
# Figures: see the note at the end of this file.
set -eu

runs=${1:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
log="$cache/big-1g.log"
first="2024-01-01T00:00:00.000001 INFO  request 1 served"
last_line="end of the log: 0000000000"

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

. "$here/bench/private_tmux.sh"
private_tmux viewer
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"

now_ns() { date +%s%N; }
shows() { tmux -L "$sock" capture-pane -p -t bench:run 2>/dev/null | grep -qF -- "$1"; }
wait_for() { for _ in $(seq 1 30000); do shows "$1" && return 0; done; return 1; }
kb() { awk -v k="$1" '$1 == k":" {print $2}' "/proc/$2/status" 2>/dev/null || echo 0; }

# run_one NAME: prints "first_ms end_ms rss_kb hwm_kb" for one run.
run_one() {
  local name=$1 t0 t1 t2 pid
  if [ "$name" = quendral ]; then
    tmux -L "$sock" new-window -d -t bench -n run -c "$scratch/home" "exec env $envs $quendral $(printf '%q' "$log")"
    wait_for "big-1g.log"
    sleep 0.5
    t0=$(now_ns)
    tmux -L "$sock" send-keys -t bench:run F3
  else
    t0=$(now_ns)
    tmux -L "$sock" new-window -d -t bench -n run -c "$scratch/home" "exec env $envs less $(printf '%q' "$log")"
  fi
  wait_for "$first"
  t1=$(now_ns)
  if [ "$name" = quendral ]; then
    # The loader reads on: End lands on the last line once it is done.
    tmux -L "$sock" send-keys -t bench:run End
    wait_for "$last_line"
  else
    tmux -L "$sock" send-keys -t bench:run G
    wait_for "$last_line"
  fi
  t2=$(now_ns)
  pid=$(tmux -L "$sock" display -p -t bench:run '#{pane_pid}')
  echo "$(( (t1 - t0) / 1000000 )) $(( (t2 - t1) / 1000000 )) $(kb VmRSS "$pid") $(kb VmHWM "$pid")"
  tmux -L "$sock" kill-window -t bench:run
}

measure() {
  local name=$1 out
  run_one "$name" >/dev/null
  out=$(for _ in $(seq 1 "$runs"); do run_one "$name"; done | sort -n)
  echo "$out" | awk -v name="$name" -v n="$runs" '
    { f[NR] = $1; e[NR] = $2; r[NR] = $3; h[NR] = $4 }
    END { m = int((n + 1) / 2); printf "%-9s first screen %6.3f s   to the last line %6.3f s   VmRSS %6.1f MB   VmHWM %6.1f MB   (runs: %s)\n",
          name, f[m] / 1000, e[m] / 1000, r[m] / 1024, h[m] / 1024, n }'
}

ls -l "$log" | awk '{printf "log: %.0f MB\n", $5 / 1e6}'
measure quendral
measure less

# Figures, release build, 160x50 window, warm page cache, one run of three
# each (median), the machine shared with other builds (load about 14);
# the log is 1,000 MB in 11.8 million lines:
#
#   quendral  first screen 0.034 s   to the last line 0.467 s   VmRSS 50.3 MB   VmHWM 51.0 MB
#   less      first screen 0.072 s   to the last line 0.047 s   VmRSS  2.3 MB   VmHWM  2.3 MB
#
# Quendral's first screen comes from the first 1 MiB piece, which wakes the
# run loop at once. End then waits for the loader to have counted every
# line (reading the file with positioned reads into one 1 MiB buffer, never
# into memory as a whole); less's G seeks to the end without counting lines.
# Nearly all of the resident size is the line table, about 4 bytes a line
# (32-bit distances from a 64-bit base per block of 16,384 lines); the
# program itself takes about 8 MB.
