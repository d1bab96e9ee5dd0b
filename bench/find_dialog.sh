#!/usr/bin/env bash
# The find dialog over a large name index, beside plocate in the same run:
# the time from the last typed key to the names group on screen. Not run in
# CI.
#
#   bash bench/find_dialog.sh [--rounds N] [--keys N] [--runs N] [--top N]
#
# --rounds  rounds (default 5); each times the program and plocate in turn,
#           with the load average before it
# --keys    queries typed into the dialog per word and round (default 10)
# --runs    plocate runs per word and round, the two words in turn (default 20)
# --top     folders of about 10,000 paths in the tree (default 100)
#
# A tree of about 1,000,000 paths (bench/index/name_search_driver.cpp makes
# it: 10 names hold "quokka", about 16,500 hold "report") is the only name
# root of a configuration of its own (words in files off), and plocate's
# database. The search helper is started on it and the script waits until it
# says "ready"; then the release program runs in a private tmux server and
# Ctrl+F opens the dialog. Each query starts from an empty query line (Ctrl+U,
# and the names group gone) and is typed in one of two ways:
#   last   the word and one key too many ("quokkax", which finds nothing);
#          once that answer is in, Backspace is the last key, typed alone
#   burst  all of the word's keys at once (one send-keys), as a fast typist
#          or a paste without brackets sends them
# A control-mode client of the server reports each piece of the pane's
# output the moment tmux reads it from the program; the time taken is from
# sending the last key to the output that completes the names group's
# heading and its first hit (no polling of the screen in between).
#
# The goal: no more than 80 ms (the find worker's settle) + the median of
# `plocate -d DB -b WORD` + 50 ms; each round prints both medians with
# min-max and that sum, and the end one figure for each word and way of
# typing: the medians of the rounds' medians.
#
# QUENDRAL_BASE names another build of the program (the one before a
# change), measured in the same run beside it as "base".
#
# Measured 2026-12-13 on the shared machine (load average 18.7-21.1 on 8
# CPUs, other developers' builds running), 5 rounds of 10 queries, the
# medians of the rounds' medians (the rounds' own medians in brackets), the
# build before the change below as base:
#   quokka (10 hits)   plocate -b 11.8 (8.0-15.9), goal 141.8
#                      last key: quendral 95.2 (93.5-121.0), base 93.1 (92.3-95.2)
#                      burst:    quendral 94.9 (92.0-98.5),  base 175.9 (173.2-176.6)
#   report (16,502)    plocate -b 181.0 (160.9-228.1), goal 311.0
#                      last key: quendral 99.8 (96.8-107.4), base 101.6 (97.5-106.4)
#                      burst:    quendral 100.0 (97.6-102.4), base 179.9 (109.2-186.7)
# The base answered a burst a whole settle late: the run loop handled one
# key a pass and drew a frame after each, so the keys' requests reached the
# find worker a few milliseconds apart, and those that came while it slept
# its 80 ms started the settling over. Keys already waiting are now handled
# before the next frame, and the requests of one pass leave at its end as
# one, the newest. What is left beyond the settle (some 13-20 ms, the same
# in both builds) was not taken apart: the helper's exchange and search, the
# frame and tmux's reading of it.
#
# Builds the release program and the drivers in build/bench; installs tmux,
# plocate, hyperfine and python3-pyte (used through Debian's own python3)
# from Debian when missing. The tree and its plocate
# database are made once and kept in
# ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}.
set -eu

rounds=5
keys=10
runs=20
top=100
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --keys) keys=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
sh "$here/scripts/install-deps.sh" tmux plocate python3 python3-pyte

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j 2 --target quendral quendral_name_search_driver quendral_helper_search_driver
program="$here/build/bench/app/quendral"
base=${QUENDRAL_BASE:-}
case $base in /* | "") ;; *) base="$PWD/$base" ;; esac
names="$here/build/bench/bench/quendral_name_search_driver"
client="$here/build/bench/bench/quendral_helper_search_driver"

tree="$cache/find-tree"
[ "$top" = 100 ] || tree="$cache/find-tree-$top"
db="$tree.plocate.db"
if [ ! -f "$tree.done" ]; then
  echo "Making $tree ..." >&2
  rm -rf "$tree" "$db"
  mkdir -p "$cache"
  "$names" make "$tree" "$top"
  updatedb.plocate -U "$tree" -o "$db" --prunepaths '' --prunenames '' --prunefs ''
  touch "$tree.done"
fi

. "$here/bench/private_tmux.sh"
private_tmux find-dialog
helper_cache="$scratch/cache/quendral"
trap '"$client" "$helper_cache" --leave 2>/dev/null || true; tmux -L "$sock" kill-server >/dev/null 2>&1 || true
      rm -rf "$scratch"' EXIT INT TERM

mkdir -p "$scratch/config/quendral" "$helper_cache"
printf '[search]\ntext = false\nname_roots = ["%s"]\n' "$tree" >"$scratch/config/quendral/config.toml"
# The helper runs beside the program as it would after log-in; the program
# reaches it through index.addr in the same cache folder.
echo "Waiting for the helper's index of $tree ..." >&2
env -i $envs PATH=/usr/bin:/bin "$program" --index-helper --stay </dev/null >/dev/null \
  2>>"$helper_cache/helper.log" &
"$client" "$helper_cache" --ready

for word in quokka report; do
  echo "hits of $word: helper $("$client" "$helper_cache" "$word" | wc -l), plocate $(plocate -d "$db" -b "$word" | wc -l)"
done

# probe SESSION MODE WORD N: N queries of WORD typed into the open dialog of
# the program in tmux session SESSION, its
# last key alone (MODE last) or all its keys at once (MODE burst); prints
# each time in milliseconds on a line.
probe() {
  /usr/bin/python3 - "$sock" "$@" <<'EOF'
import re, subprocess, sys, threading, time
import pyte
sock, session, mode, word, n = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
target = "=" + session + ":"  # the session's window, whatever other windows are called
def tmux(*a):
    return subprocess.run(["tmux", "-L", sock] + list(a), capture_output=True, text=True).stdout
def screen():
    return tmux("capture-pane", "-p", "-t", target)
def wait(test, what, limit=30):
    end = time.monotonic() + limit
    while not test(screen()):
        if time.monotonic() > end:
            sys.exit("never " + what + ":\n" + screen())
        time.sleep(0.05)
hit = re.compile(re.escape(word) + r"-\d+\.(dat|txt)")
def decode(data):
    # tmux writes bytes below 32 and the backslash as \ooo.
    return re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), data)
class Outputs:
    # A control-mode client: every piece of the pane's output with the
    # moment it arrived.
    def __init__(self):
        self.pane = tmux("display", "-p", "-t", target, "#{pane_id}").strip()
        self.client = subprocess.Popen(["tmux", "-L", sock, "-C", "attach", "-t", "=" + session],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.pieces = []
        self.lock = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()
    def read(self):
        mark = b"%output " + self.pane.encode() + b" "
        for line in self.client.stdout:
            if line.startswith(mark):
                now = time.monotonic()
                with self.lock:
                    self.pieces.append((now, decode(line[len(mark):].rstrip(b"\n"))))
                    self.lock.notify_all()
    def send(self, command):
        with self.lock:
            seen = len(self.pieces)
        t0 = time.monotonic()
        self.client.stdin.write(command.encode() + b"\n")
        return t0, seen
    def until(self, seen, start, test, limit=10):
        # The moment of the first piece after `seen` that makes the screen
        # pass `test`: the pieces are played on a terminal of our own that
        # starts from the pane's text `start` (the program writes only the
        # cells that change).
        width, height = (int(v) for v in tmux("display", "-p", "-t", target,
                                              "#{pane_width} #{pane_height}").split())
        term = pyte.Screen(width, height)
        stream = pyte.ByteStream(term)
        for row, line in enumerate(start.splitlines()[:height]):
            stream.feed(("\x1b[%d;1H" % (row + 1) + line).encode())
        i = seen
        end = time.monotonic() + limit
        while True:
            with self.lock:
                self.lock.wait_for(lambda: len(self.pieces) > i, timeout=max(0, end - time.monotonic()))
                if len(self.pieces) <= i:
                    return None
                at, data = self.pieces[i]
            stream.feed(data)
            i += 1
            if test("\n".join(term.display)):
                return at
    def close(self):
        self.client.stdin.close()
        self.client.wait()
shown = lambda s: "NAMES" in s and hit.search(s) is not None
outputs = Outputs()
time.sleep(0.5)  # the attach's own redraw is over
for _ in range(n):
    tmux("send-keys", "-t", target, "C-u")
    wait(lambda s: "find: " in s and not shown(s), "emptied the query line")
    if mode == "last":
        # The word with one key too many finds nothing; once that answer is
        # in, Backspace is the last key typed.
        tmux("send-keys", "-t", target, "-l", word + "x")
        wait(lambda s: "find: " + word + "x" in s, "showed the query")
    time.sleep(0.4)
    start = screen()
    keys = "BSpace" if mode == "last" else "-l " + word
    t0, seen = outputs.send("send-keys -t " + target + " " + keys)
    at = outputs.until(seen, start, shown)
    if at is None:
        sys.exit("the names group never came for " + word + ":\n" + screen())
    wait(shown, "showed the names group")
    print("%.1f" % ((at - t0) * 1000))
outputs.close()
EOF
}

screen() { tmux -L "$sock" capture-pane -p -t "=$1:"; }
wait_for() {  # wait_for SESSION TEXT
  i=0
  while ! screen "$1" | grep -qF -- "$2"; do
    i=$((i + 1))
    [ $i -lt 300 ] || { echo "never showed: $2" >&2; screen "$1" >&2; exit 1; }
    sleep 0.1
  done
}
# The program in a session of its own, on the tree, with the dialog open.
programs="quendral"
[ -n "$base" ] && programs="quendral base"
for p in $programs; do
  if [ "$p" = base ]; then run=$base; else run=$program; fi
  tmux -L "$sock" -f /dev/null new-session -d -s "$p" -x 160 -y 50 -c "$scratch/home" \
    "exec env $envs $run $(printf '%q' "$tree")"
  wait_for "$p" "t0"
  sleep 0.5
  tmux -L "$sock" send-keys -t "=$p:" C-f
  wait_for "$p" "find: "
  probe "$p" last quokka 2 >/dev/null  # warm-up
done

# stats: median with min-max of the numbers on standard input.
stats() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); printf "%s (%s-%s)", v[m], v[1], v[NR] }'; }

printf '%-9s %-7s %-6s %-24s %-24s %s\n' program word typed "dialog (ms)" "plocate -b (ms)" "goal (ms)"
round=1
while [ "$round" -le "$rounds" ]; do
  echo "round $round, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -f "$scratch"/round.*
  take_turns 3 "$scratch/warm" quokka "plocate -d '$db' -b quokka" report "plocate -d '$db' -b report"
  take_turns "$runs" "$scratch/round" quokka "plocate -d '$db' -b quokka" report "plocate -d '$db' -b report"
  for word in quokka report; do
    plocate_times=$(cat "$scratch/round.$word")
    pm=$(echo "$plocate_times" | median -)
    echo "$pm" >>"$scratch/plocate.$word"
    for p in $programs; do
      for mode in last burst; do
        ours=$(probe "$p" "$mode" "$word" "$keys")
        o=$(echo "$ours" | median -)
        echo "$o" >>"$scratch/$p.$word.$mode"
        printf '%-9s %-7s %-6s %-24s %-24s %s\n' "$p" "$word" "$mode" "$(echo "$ours" | stats)" \
          "$(echo "$plocate_times" | stats)" "$(awk -v o="$o" -v p="$pm" \
            'BEGIN { g = 80 + p + 50; printf "%.1f %s", g, (o <= g ? "met" : "MISSED") }')"
      done
    done
  done
  round=$((round + 1))
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians of the rounds' medians; goal: the settle (80 ms) + plocate -b + 50 ms"
figure_header
for word in quokka report; do
  for p in $programs; do
    for mode in last burst; do
      figure "$p, $word, $mode key(s) (plocate -b)" "$(median "$scratch/$p.$word.$mode")" \
        "$(median "$scratch/plocate.$word")" 1 ms plus 130
    done
  done
done
