#!/usr/bin/env bash
# How Quendral answers while a folder changes under it, and what it costs
# when nothing happens, next to nnn (and mc where it applies) in one run.
# Each program runs in a private tmux server; "floor" is tmux itself
# (a shell that echoes the key), the least any program can show.
#
#   bash bench/responsive.sh [--entries N] [--burst N] [--runs N] [--goal-runs N] [--big N]
#                            [--all] [--passes-only] [--goals-only] [--zip-files N]
#                            [--copy-files N] [--idle S]
#
# --entries  files in the watched folder (default 100000)
# --burst    files created at once while keys are pressed (default 10000)
# --runs     runs of each measurement (default 5; medians with min-max)
# --goal-runs  runs of the goals below (default: --runs); the worst of 20
#            keys in one burst follows the machine's moment more than the
#            program, so its median wants more bursts than the rest
# --big      entries of the folder for peak memory (default 1000000)
# --all      also run bench/first_frame.sh and bench/copy.sh (first frame
#            on 100,000 entries; copy of a 2 GiB file and of 100,000
#            small files beside cp -a)
# --passes-only  only the run-loop passes below, not the comparison
# --goals-only   only the changes' goals below, beside nnn
# --zip-files    files in the folder copied into a zip (default 200000)
# --copy-files   files in the folder copied (default 10000)
# --idle         seconds each program is watched with nothing happening
#                (default 20)
#
# Measured:
#   goals       with quendral and nnn taking turns, each run on the
#               --entries folder: the time from making one new file (named
#               to sort right below the first entry) to its name on the
#               screen; from the start of a burst of --burst such files to
#               the first of their names on the screen; the worst delay of
#               20 Down keys (as below) while --burst files appear, and how
#               many of those keys were lost (rows the cursor did not
#               move). One line each: Quendral, nnn, their ratio, the goal
#               (at most nnn's, no key lost) and whether it is met.
#               Every figure is printed as one line (bench/figures.sh).
#   key delay   while --burst files appear in the folder shown in both
#               panels, a Down key every 50 ms: the time from sending the
#               key to tmux reading the program's first output after it
#               (reported by a control-mode client, not by polling the
#               screen); the worst of 20 keys
#   cursor      10 Down presses sent while the relisting runs: rows moved
#               (the new files sort after the old ones, so the rows above
#               stay put)
#   idle        --idle seconds with nothing happening: poll calls (strace
#               -c) and bytes written (/proc/PID/io)
#   memory      peak resident size (VmHWM) with both panels on the --big
#               folder (nnn: one context on it)
#
#   loop passes the longest pass of the run loop (quendral only), from the
#               program's own log of passes (a benchmark build logs every
#               pass of 1 ms or more, with what it did, when
#               QUENDRAL_SLOW_PASS_MS says so): while a folder of
#               --copy-files files is copied to the other panel; while one
#               new file in the --entries folder is listed again in both
#               panels; while --burst files appear there with a Down key
#               every 50 ms. The goal is no pass over 50 ms.
#   zip copy    a folder of --zip-files files copied into a zip: the time
#               from Enter in the copy dialog to the dialog gone from the
#               screen (the room check runs on as a job; goal 0.1 s), then
#               from Esc to the check saying it stopped, and whether the
#               archive was left as it was
#
# QUENDRAL_BASE names another build of the program (the one before a
# change) measured in the same run beside it, as "quendral-base".
#
# Builds the benchmark build first (`make bench`: the release program with
# its log of loop passes; unless QUENDRAL names a build); installs
# nnn, mc, tmux and strace from Debian when missing. Folders are made once
# and kept in ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}. Not run in
# CI.
#
# Measured 2026-12-13 on the shared machine (load average 28-38 on 8 CPUs,
# other developers' builds running), 5 runs, medians (min-max), the build of
# main as quendral-base:
#   worst key delay (ms)  quendral 90.9 (43.1-355.7)  base 90.0 (40.1-154.6)
#                         nnn 48.9 (36.3-86.9)   mc 62.6 (47.9-115.7)
#                         floor 45.0 (24.9-72.6)
#   rows moved of 10: 10 (10-10) for every program
#   peak resident size, 1,000,000 entries: quendral 63.9 MB both panels,
#   63.8 MB one panel; nnn 73.0 MB; mc 597 MB
# The same script a minute later with a burst of one file: quendral 50.8,
# nnn 103.1, floor 56.6 ms: on a machine this loaded the worst of 20 keys
# follows the machine more than the program. An strace of the run loop
# during the burst shows each key read and its frame written within
# 1.0-1.5 ms (a few at 4-13 ms where the loop lost the processor); the
# loop wakes some 20 times a second for the watcher's reports, and the
# process spends about 0.3 s of processor time on the whole burst, 20 ms of
# it on the run loop. The first key had waited for the hint count's save
# (an fsync, 25 ms and more on a busy disk); that save now runs behind the
# loop.
# Measured again the same day (load average 17-24, median 20, on 8 CPUs),
# 5 runs, the build before the update check's request moved into a child
# as quendral-base; the peak read once the program is idle:
#   peak resident size, 1,000,000 entries (MB): quendral 62.9 (62.5-63.2)
#   both panels, 62.8 (62.6-63.1) one panel; base 67.1 (67.0-67.4) both,
#   67.2 (66.8-67.5) one; nnn 73.0 (72.8-73.2); mc 737.1 (736.9-737.1)
#   worst key delay (ms): quendral 33.5 (13.6-103.7), base 17.2
#   (12.2-26.9), nnn 14.1 (6.7-34.6), mc 12.4 (7.7-93.0), floor 12.5
#   (7.1-76.0); rows moved 10 of 10 and 0 bytes idle for all; idle polls
#   quendral 3, nnn 21, mc 0
# The key delays follow the load and the order of the runs: with the two
# builds swapped (3 runs, load 25-33) the base, measured first, gave 40.6
# ms and the new build 49.3.
# The base had kept libcrypto, libssl and libp11-kit mapped (some 4 MB
# resident) after its check: OpenSSL marks itself never to be unloaded, so
# closing libcurl did not take them out. The request now runs in a child of
# the program, which never maps them.
set -eu

entries=100000
burst=10000
runs=5
goal_runs=
big=1000000
all=0
passes_only=0
goals_only=0
zip_files=200000
copy_files=10000
idle=20
while [ $# -gt 0 ]; do
  case "$1" in
    --passes-only) passes_only=1; shift ;;
    --goals-only) goals_only=1; shift ;;
    --zip-files) zip_files=$2; shift 2 ;;
    --copy-files) copy_files=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --burst) burst=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --goal-runs) goal_runs=$2; shift 2 ;;
    --big) big=$2; shift 2 ;;
    --all) all=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
if [ "$passes_only" = 1 ]; then
  sh "$here/scripts/install-deps.sh" tmux python3
elif [ "$goals_only" = 1 ]; then
  sh "$here/scripts/install-deps.sh" nnn tmux python3
else
  sh "$here/scripts/install-deps.sh" nnn mc tmux strace python3
fi

if [ -z "${QUENDRAL:-}" ]; then
  make -C "$here" --no-print-directory bench
  QUENDRAL="$here/build/bench/app/quendral"
fi
case $QUENDRAL in /*) ;; *) QUENDRAL="$PWD/$QUENDRAL" ;; esac
base=${QUENDRAL_BASE:-}
case $base in /* | "") ;; *) base="$PWD/$base" ;; esac

# fill_folder DIR N EMPTY|SIZED: DIR with N files named f0000000 ... (sorted
# by name in every program), empty or of 0 to 99 bytes; kept between runs
# (DIR.done says it is whole).
fill_folder() {
  local dir=$1 n=$2 sizes=$3
  if [ ! -f "$dir.done" ]; then
    echo "Making $dir ..." >&2
    rm -rf "$dir"
    mkdir -p "$dir"
    python3 - "$dir" "$n" "$sizes" <<'EOF'
import os, sys
d, n, sized = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "SIZED"
for i in range(n):
    with open(os.path.join(d, "f%07d" % i), "w") as f:
        if sized:
            f.write("x" * (i % 100))
EOF
    touch "$dir.done"
  fi
}

# make_folder N: a folder of N empty files; prints its path.
make_folder() {
  local dir="$cache/plain-$1"
  fill_folder "$dir" "$1" EMPTY
  echo "$dir"
}

. "$here/bench/private_tmux.sh"
private_tmux responsive
scratch_helper "$QUENDRAL"
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"

# settle [WINDOW]: wait until the program in window "run" has used no
# processor time for WINDOW seconds (default 0.5: longer than the change
# batcher's 150 ms and the 200 ms before a start's deferred work), at most
# 10 s.
settle() { settled "$(pane_pid)" "${1:-0.5}" 10; }
# open_window COMMAND [TEXT]: the program in window "run", settled: TEXT on
# its screen (at most 10 s), then no processor time for half a second.
open_window() {
  tmux -L "$sock" new-window -d -t bench -n run -c "$scratch/home" "exec env $envs $1"
  if [ -n "${2:-}" ]; then
    local i
    for i in $(seq 1 1000); do
      tmux -L "$sock" capture-pane -p -t bench:run 2>/dev/null | grep -qF -- "$2" && break
      sleep 0.01
    done
  fi
  settle
}
pane_pid() { tmux -L "$sock" display -p -t bench:run '#{pane_pid}'; }

# The measuring side: keys, screens and the burst, in one Python process.
probe() {
  QUENDRAL_BENCH_DIR="$here/bench" python3 - "$sock" "$@" <<'EOF'
import os, re, subprocess, sys, threading, time
sock, what = sys.argv[1], sys.argv[2]
def tmux(*a):
    return subprocess.run(["tmux", "-L", sock] + list(a), capture_output=True, text=True).stdout
def screen(esc=False):
    return tmux("capture-pane", "-p", *(["-e"] if esc else []), "-t", "bench:run")
sys.path.insert(0, os.environ["QUENDRAL_BENCH_DIR"])
from pane_outputs import PaneOutputs
def Outputs():
    return PaneOutputs(sock, "bench:run", "bench")
PID = int(tmux("display", "-p", "-t", "bench:run", "#{pane_pid}").strip())
import program_settled
def settle(window=0.5, limit=10.0):
    program_settled.settle(PID, window, limit)
def gone(text, limit=30.0):
    # Until text is no longer on the screen, at most limit seconds.
    t0 = time.monotonic()
    while text in screen() and time.monotonic() - t0 < limit:
        time.sleep(0.01)
def cursor_row():
    # The entry line whose colours differ from those of the other entry lines.
    lines = [l for l in screen(True).splitlines() if re.search(r"f\d{7}", l)]
    sgr = [tuple(sorted(set(re.findall(r"\x1b\[[0-9;]*m", l)))) for l in lines]
    for l, s in zip(lines, sgr):
        if sgr.count(s) == 1:
            return int(re.search(r"f(\d{7})", l).group(1))
    return -1
def make_burst(folder, n):
    for i in range(n):
        open(os.path.join(folder, "zzburst%06d" % i), "w").close()
def clear_burst(folder):
    for name in os.listdir(folder):
        if name.startswith("zzburst"):
            os.unlink(os.path.join(folder, name))
if what == "keys":
    folder, n = sys.argv[3], int(sys.argv[4])
    worst = 0.0
    outputs = Outputs()
    time.sleep(0.5)  # the attach's own redraw is over
    t = threading.Thread(target=make_burst, args=(folder, n))
    t.start()
    for _ in range(20):
        worst = max(worst, outputs.key())
        time.sleep(0.05)
    t.join()
    outputs.close()
    settle()  # the burst is taken in
    clear_burst(folder)
    print("%.1f" % worst)
elif what == "goal-keys":
    # The worst key of 20 during the burst, and how many were lost: the
    # burst's names sort after the entries, so each key moves one row.
    folder, n = sys.argv[3], int(sys.argv[4])
    tmux("send-keys", "-t", "bench:run", "Down")  # off "..", onto an entry
    settle()
    start = cursor_row()
    worst = 0.0
    outputs = Outputs()
    time.sleep(0.5)
    t = threading.Thread(target=make_burst, args=(folder, n))
    t.start()
    for _ in range(20):
        worst = max(worst, outputs.key())
        time.sleep(0.05)
    t.join()
    outputs.close()
    settle()  # every key and the burst are taken in
    lost = 20 - (cursor_row() - start)
    clear_burst(folder)
    print("%.1f %d" % (worst, lost))
elif what in ("new-file", "burst-name"):
    # Seconds from making the files to the first of their names on the
    # screen, found by reading the screen every 10 ms. Their names sort
    # right below the folder's first entry, which shows at the top.
    folder = sys.argv[3]
    n = 1 if what == "new-file" else int(sys.argv[4])
    prefix = "f0000000n" if what == "new-file" else "f0000000b"
    names = [prefix + "%06d" % i for i in range(n)]
    def make():
        for name in names:
            open(os.path.join(folder, name), "w").close()
    t0 = time.monotonic()
    t = threading.Thread(target=make)
    t.start()
    took = None
    while time.monotonic() - t0 < 30:
        if prefix in screen():
            took = time.monotonic() - t0
            break
        time.sleep(0.01)
    t.join()
    settle()  # every new name is taken in
    for name in names:
        os.unlink(os.path.join(folder, name))
    # The removals are taken in before the next measurement: the names sort
    # right below the first entry, so none is left once none shows.
    gone(prefix)
    settle()
    print("%.2f" % took if took is not None else "30")
elif what == "cursor":
    folder, n = sys.argv[3], int(sys.argv[4])
    start = cursor_row()
    make_burst(folder, n)
    time.sleep(0.3)  # the change is seen and the relisting starts
    for _ in range(10):
        tmux("send-keys", "-t", "bench:run", "Down")
    settle()  # the keys and the relisting are over
    print(cursor_row() - start)
    clear_burst(folder)
EOF
}

# stats: median with min-max of the numbers on standard input.
stats() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); printf "%s (%s-%s)", v[m], v[1], v[NR] }'; }

watched=$(make_folder "$entries")
q=$(printf '%q' "$watched")
declare -A cmd=(
  [quendral]="$QUENDRAL $q $q"
  [nnn]="nnn $q"
  [mc]="mc $q $q"
  [floor]="sh -c 'cd $q; while read -r line; do echo \$line; done'"
)
programs="quendral nnn mc floor"
if [ -n "$base" ]; then
  cmd[quendral-base]="$base $q $q"
  programs="quendral quendral-base nnn mc floor"
fi

# median_of VALUES...: the median of the numbers given.
median_of() { printf '%s\n' "$@" | grep . | median -; }

# The goals of a change in a large folder, quendral and nnn taking turns.
goals() {
  local run p out
  declare -A new_file burst_name worst_key lost
  local rounds=${goal_runs:-$runs}
  for run in $(seq 1 "$rounds"); do
    for p in quendral nnn; do
      open_window "${cmd[$p]}" f0000000
      new_file[$p]="${new_file[$p]:-} $(probe new-file "$watched")"
      burst_name[$p]="${burst_name[$p]:-} $(probe burst-name "$watched" "$burst")"
      out=$(probe goal-keys "$watched" "$burst")
      worst_key[$p]="${worst_key[$p]:-} ${out% *}"
      lost[$p]="${lost[$p]:-} ${out#* }"
      close_window run
    done
  done
  echo "goals with $entries entries and a burst of $burst files, $rounds runs, medians, beside nnn"
  local what unit values
  for what in "one new file on screen|s|new_file" "first name of the burst|s|burst_name" \
              "worst key during the burst|ms|worst_key"; do
    unit=${what#*|}; unit=${unit%%|*}
    local -n values="${what##*|}"
    echo "  ${what%%|*} ($unit): quendral $(echo ${values[quendral]} | tr ' ' '\n' | stats)," \
      "nnn $(echo ${values[nnn]} | tr ' ' '\n' | stats)"
    figure "${what%%|*} (nnn)" "$(median_of ${values[quendral]})" "$(median_of ${values[nnn]})" 1 "$unit" ratio 1.0 \
      >>"$scratch/goal-figures"
    unset -n values
  done
  local lost_q lost_n
  lost_q=$(echo ${lost[quendral]} | tr ' ' '\n' | awk '{ s += $1 } END { print s + 0 }')
  lost_n=$(echo ${lost[nnn]} | tr ' ' '\n' | awk '{ s += $1 } END { print s + 0 }')
  figure "keys lost of $((20 * rounds)) in the bursts (nnn)" "$lost_q" "$lost_n" 1 "" "at most" 0 >>"$scratch/goal-figures"
  figure_header
  cat "$scratch/goal-figures"
}

if [ "$goals_only" = 1 ]; then
  goals
  exit 0
fi

if [ "$passes_only" = 0 ]; then
goals
echo
declare -A delay_of moved_of polls_of bytes_of
for p in $programs; do
  delays=""; moved=""; polls=""; bytes=""
  for _ in $(seq 1 "$runs"); do
    # The floor shows nothing until a key.
    open_window "${cmd[$p]}" "$([ "$p" = floor ] || echo f0000000)"
    # The floor is a shell: the Down key echoes; no cursor to follow.
    delays="$delays $(probe keys "$watched" "$burst")"
    if [ "$p" != floor ]; then moved="$moved $(probe cursor "$watched" "$burst")"; fi
    settle 1
    pid=$(pane_pid)
    w0=$(awk '/^wchar/ {print $2}' "/proc/$pid/io")
    n=$(timeout "$idle" strace -f -c -e trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait -p "$pid" 2>&1 >/dev/null |
        awk '$NF ~ /poll|select/ && $4 ~ /^[0-9]+$/ { s += $4 } END { print s + 0 }')
    w1=$(awk '/^wchar/ {print $2}' "/proc/$pid/io")
    polls="$polls $n"; bytes="$bytes $((w1 - w0))"
    close_window run
  done
  echo "$p: worst key delay (ms) $(echo $delays | tr ' ' '\n' | stats)," \
    "rows moved of 10 $( [ -n "$moved" ] && echo $moved | tr ' ' '\n' | stats || echo -)," \
    "idle polls/$idle s $(echo $polls | tr ' ' '\n' | stats), idle bytes/$idle s $(echo $bytes | tr ' ' '\n' | stats)"
  delay_of[$p]=$(median_of $delays) moved_of[$p]=$(median_of $moved) polls_of[$p]=$(median_of $polls)
  bytes_of[$p]=$(median_of $bytes)
done
figure_header
for p in $programs; do
  [ "$p" != nnn ] || continue
  figure "worst key delay in a burst, $p (nnn)" "${delay_of[$p]}" "${delay_of[nnn]}" 1 ms none 0
  [ "$p" = floor ] || figure "rows moved of 10 in a burst, $p (nnn)" "${moved_of[$p]}" "${moved_of[nnn]}" 1 "" none 0
  figure "idle polls in $idle s, $p (nnn)" "${polls_of[$p]}" "${polls_of[nnn]}" 1 "" none 0
  figure "idle bytes written in $idle s, $p (nnn)" "${bytes_of[$p]}" "${bytes_of[nnn]}" 1 B none 0
done

# Peak memory with the large folder.
large=$(make_folder "$big")
ql=$(printf '%q' "$large")
# hwm COMMAND...: the commands side by side (bench/side_by_side_peaks.sh);
# for each, VmHWM in MB once the folder shows (10 s at most) and the work
# is over, one line each in the order given. On a loaded machine the
# listing and its sort can still run after the folder shows: the peak is
# read only once the program has used no processor time for a second (at
# most a minute more).
. "$here/bench/side_by_side_peaks.sh"
hwm() { side_by_side_peaks f0000000 20 60 "$@" | awk '{ printf "%.1f\n", $1 / 1024 }'; }
echo
echo "peak resident size, $big entries (MB, median with min-max)"
declare -A peak_of
peak_names=() peak_cmds=()
for p in "nnn|nnn $ql" "quendral, both panels|$QUENDRAL $ql $ql" \
         "quendral, one panel|$QUENDRAL $ql $(printf '%q' "$scratch/home")" \
         ${base:+"quendral-base, both panels|$base $ql $ql" "quendral-base, one panel|$base $ql $(printf '%q' "$scratch/home")"} \
         "mc, both panels|mc $ql $ql"; do
  peak_names+=("${p%%|*}") peak_cmds+=("${p#*|}")
done
# One line a run, one column a command.
for _ in $(seq 1 "$runs"); do hwm "${peak_cmds[@]}" | paste -sd' '; done >"$scratch/peaks"
for i in "${!peak_names[@]}"; do
  name=${peak_names[i]}
  peaks=$(awk -v c=$((i + 1)) '{ print $c }' "$scratch/peaks")
  echo "  $name: $(echo "$peaks" | stats)"
  peak_of[$name]=$(echo "$peaks" | median -)
  [ "$name" = nnn ] || figure "peak resident, $big entries, $name (nnn)" "${peak_of[$name]}" "${peak_of[nnn]}" \
    1 MB none 0
done
fi

# The run loop's passes while the program works, and the copy into a zip.
# Each run opens the program with its log of every pass of 1 ms or more;
# the longest pass of each stretch is read from it by the time on the
# monotonic clock each line carries.
passes_probe() {
  QUENDRAL_BENCH_DIR="$here/bench" python3 - "$sock" "$@" <<'EOF'
import os, re, subprocess, sys, time, zipfile
sys.path.insert(0, os.environ["QUENDRAL_BENCH_DIR"])
sock, what, log = sys.argv[1], sys.argv[2], sys.argv[3]
def tmux(*a):
    return subprocess.run(["tmux", "-L", sock] + list(a), capture_output=True, text=True).stdout
def screen():
    return tmux("capture-pane", "-p", "-t", "bench:run")
def keys(*k):
    tmux("send-keys", "-t", "bench:run", *k)
def wait_for(text, limit=600.0):
    # text: one text, or a tuple of texts any of which will do.
    texts = text if isinstance(text, tuple) else (text,)
    t0 = time.monotonic()
    while not any(t in screen() for t in texts):
        if time.monotonic() - t0 > limit:
            return None
        time.sleep(0.01)
    return time.monotonic() - t0
PID = int(tmux("display", "-p", "-t", "bench:run", "#{pane_pid}").strip())
import program_settled
def settle(window=0.5, limit=10.0):
    program_settled.settle(PID, window, limit)
def logged_after(t0, limit=1.0):
    # Until the log holds a pass that began after t0 (the change taken in),
    # at most limit seconds: a pass under 1 ms is not logged, so that a
    # quick relisting waits the whole limit. A second is some six times the
    # change batcher's 150 ms (at 3 s the two waits of a relisting took 6 s
    # of the bench, every pass under 1 ms).
    t1 = time.monotonic()
    while time.monotonic() - t1 < limit:
        try:
            lines = open(log).read().splitlines()
        except FileNotFoundError:
            lines = []
        for line in reversed(lines):
            m = re.match(r"slow pass \d+ ms at ([\d.]+) s", line)
            if m and float(m.group(1)) > t0:
                return
        time.sleep(0.02)
import loop_passes
def longest(t0, t1):
    # The longest pass by processor time and the longest by wall time.
    return loop_passes.longest(log, t0, t1)
def report(name, t0, t1):
    # What the passes did on the standard error; the longest pass by
    # processor time and the longest from wait to wait on the output.
    by_work, by_wall = longest(t0, t1)
    print("%-8s longest pass %4d ms of processor (%d ms from wait to wait): %s" % (name, by_work[0], by_work[1], by_work[2]),
          file=sys.stderr)
    print("%-8s longest from wait to wait %4d ms (%d ms of processor): %s" % ("", by_wall[1], by_wall[0], by_wall[2]),
          file=sys.stderr)
    print(by_work[0], by_wall[1], end=" ")
if what == "relist":
    folder = sys.argv[4]
    t0 = time.monotonic()
    open(os.path.join(folder, "zzrelist"), "w").close()
    logged_after(t0)
    settle()
    t = time.monotonic()
    os.unlink(os.path.join(folder, "zzrelist"))
    logged_after(t)
    settle()
    report("relist", t0, time.monotonic())
elif what == "burst":
    folder, n = sys.argv[4], int(sys.argv[5])
    t0 = time.monotonic()
    for i in range(n):
        open(os.path.join(folder, "zzburst%06d" % i), "w").close()
        if i % 500 == 0:
            keys("Down")
    settle()  # the burst is taken in
    report("burst", t0, time.monotonic())
    for name in os.listdir(folder):
        if name.startswith("zzburst"):
            os.unlink(os.path.join(folder, name))
elif what == "copy":
    t0 = time.monotonic()
    keys("F5")
    wait_for("Copy \"files\"")
    keys("Enter")
    took = wait_for("Copied", 600)
    settle()
    report("copy", t0, time.monotonic())
    print("         copied in %s s" % ("%.1f" % took if took is not None else "(never)"), file=sys.stderr)
elif what == "zip":
    archive = sys.argv[4]
    before = len(zipfile.ZipFile(archive).namelist())
    keys("F5")
    wait_for("Copy \"files\"")
    t0 = time.monotonic()
    keys("Enter")
    while "Copy \"files\"" in screen():  # the copy dialog's title
        time.sleep(0.002)
    closed = time.monotonic() - t0
    running = wait_for("Checking the room", 5) is not None
    time.sleep(0.3)
    t1 = time.monotonic()
    keys("Escape")
    # The check may have ended in the 0.3 s: Esc then stops the copy itself.
    stopped = wait_for(("room check was stopped", "Stopped: "), 60)
    settle()
    report("zip", t0, time.monotonic())
    after = len(zipfile.ZipFile(archive).namelist())
    kept = after == before and os.path.getsize(archive) == int(sys.argv[5])
    print("         dialog closed %.3f s after Enter; check %s; stopped %s after Esc; archive %s" % (
        closed, "running" if running else "not seen",
        "%.3f s" % stopped if stopped is not None else "never",
        "left as it was" if kept else "CHANGED"), file=sys.stderr)
    # Then on the output: the dialog's time, the stop's (-1: never) and
    # whether the archive changed (1) or not (0).
    print(closed, stopped if stopped is not None else -1, 0 if kept else 1)
EOF
}

# make_tree DIR N: DIR/files with N small files; kept between runs.
make_tree() {
  mkdir -p "$1"
  fill_folder "$1/files" "$2" SIZED
}

echo
echo "run-loop passes (quendral; goal: none over 50 ms)"
# passes_figures WHAT PROCESSOR_MS WALL_MS: the longest pass of a stretch.
passes_figures() {
  figure "longest loop pass, $1 (processor)" "$2" "" 1 ms "at most" 50
  figure "longest loop pass, $1 (wait to wait)" "$3" "" 1 ms "at most" 50
}
figure_header
passes_log="$scratch/passes.log"
logged="env QUENDRAL_SLOW_PASS_MS=1 QUENDRAL_SLOW_PASS_LOG=$passes_log"

open_window "$logged $QUENDRAL $q $q" f0000000
set -- $(passes_probe relist "$passes_log" "$watched")
passes_figures "relisting one new file" "$1" "$2"
set -- $(passes_probe burst "$passes_log" "$watched" "$burst")
passes_figures "a burst of $burst files" "$1" "$2"
close_window run

copy_src="$cache/copy-$copy_files"
make_tree "$copy_src" "$copy_files"
rm -rf "$scratch/copy-to"; mkdir -p "$scratch/copy-to"
# The source panel's cursor starts on "..": Down puts it on "files".
open_window "$logged $QUENDRAL $(printf '%q' "$copy_src") $(printf '%q' "$scratch/copy-to")" files
tmux -L "$sock" send-keys -t bench:run Down
set -- $(passes_probe copy "$passes_log")
passes_figures "copying $copy_files files" "$1" "$2"
close_window run
rm -rf "$scratch/copy-to"

zip_src="$cache/zip-$zip_files"
make_tree "$zip_src" "$zip_files"
mkdir -p "$scratch/zip-to"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").writestr("kept.txt", "kept\n")' "$scratch/zip-to/x.zip"
zip_size=$(stat -c %s "$scratch/zip-to/x.zip")
# The right panel starts with its cursor on x.zip: Tab, Enter opens it, Tab
# comes back to "files".
open_window "$logged $QUENDRAL $(printf '%q' "$zip_src") $(printf '%q' "$scratch/zip-to/x.zip")" files
tmux -L "$sock" send-keys -t bench:run Down Tab Enter
# The archive open in the right panel: its one member shows.
for _ in $(seq 1 100); do
  tmux -L "$sock" capture-pane -p -t bench:run | grep -q kept.txt && break
  sleep 0.01
done
settle
tmux -L "$sock" send-keys -t bench:run Tab
settle
set -- $(passes_probe zip "$passes_log" "$scratch/zip-to/x.zip" "$zip_size")
passes_figures "copying $zip_files files into a zip" "$1" "$2"
figure "zip copy: dialog gone after Enter" "$3" "" 1 s "at most" 0.1
figure "zip copy: room check stopped after Esc" "$4" "" 1 s none 0
figure "zip copy: archive changed by the stop" "$5" "" 1 "" "at most" 0
close_window run

if [ "$all" = 1 ]; then
  echo
  QUENDRAL="$QUENDRAL" bash "$here/bench/first_frame.sh" "$runs"
  sh "$here/bench/copy.sh" --runs "$runs"
fi
