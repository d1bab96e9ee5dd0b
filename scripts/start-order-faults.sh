#!/usr/bin/env bash
# Adds to app/start_order.txt the code and tables that real starts reach
# but the list misses, and links the program again, round after round
# until a start reaches none (scripts/start-order.sh runs it last; it can
# also run alone, after a change to the start, in a minute or two).
#
# The list written under valgrind misses what a start does only at full
# speed: under valgrind the search helper's answers come too late, so the
# work that waits on them (the panels' folder sizes, the helper's status)
# takes other paths. Here the program runs at full speed under
# `perf record` of the kernel's page faults, in a private tmux on the
# folder of 45 entries, with the search helper of a first start running;
# each start shows the next hint. Every fault of the first 1.5 s in the
# program's code past the functions listed names a function to add (and
# every fault in its .rodata past the tables listed, a table); once they
# are placed with the others, the next round finds what the 64 KiB around
# them hid.
#
#   bash scripts/start-order-faults.sh [BUILD]    (default build/release)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
# The program runs in a window of its own folder: its path must not be relative.
build=$(cd "$build" && pwd)
program="$build/app/quendral"
[ -x "$program" ] || { echo "no program at $program (make build)" >&2; exit 1; }
sh "$here/scripts/install-deps.sh" linux-perf tmux python3
order="$here/app/start_order.txt"

cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
. "$here/bench/shaped_folder.sh"
folder=$(shaped_folder 45)
. "$here/bench/private_tmux.sh"
private_tmux start-order-faults
tmux -L "$sock" -f /dev/null new-session -d -s faults -x 160 -y 50 "sleep 100000"

# start PREFIX: one start in the window "run" (PREFIX runs it), until its
# first frame and 2 s more; then F10 ends it (and Enter, when it asks).
start() {
  tmux -L "$sock" new-window -d -t faults -n run -c "$scratch/home" \
    "exec env $envs $1 $program $(printf '%q' "$folder")"
  wait_for_text faults:run "$marker" 300
  sleep 2
  tmux -L "$sock" send-keys -t faults:run F10
  sleep 0.5
  tmux -L "$sock" send-keys -t faults:run Enter 2>/dev/null || true
  for _ in $(seq 1 100); do
    tmux -L "$sock" list-windows -t faults -F '#{window_name}' | grep -qx run || break
    sleep 0.1
  done
}

start ""  # the search helper starts and stays
for round in $(seq 1 20); do
  start "perf record -q -N -e exceptions:page_fault_user -o $scratch/faults.data"
  added=$(python3 - "$scratch/faults.data" "$program" "$order" <<'PY'
import bisect, re, subprocess, sys
data, program, order = sys.argv[1:4]
trace = subprocess.run(["perf", "script", "-i", data, "--show-mmap-events", "-F", "pid,tid,time,trace"],
                       capture_output=True, text=True).stdout
symbols = []
for line in subprocess.run(["nm", "-n", "-S", "--defined-only", program], capture_output=True, text=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 4:
        symbols.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
starts = [s[0] for s in symbols]
sections = {}
for line in subprocess.run(["readelf", "-SW", program], capture_output=True, text=True).stdout.splitlines():
    m = re.search(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
    if m:
        sections[m.group(1)] = (int(m.group(2), 16), int(m.group(4), 16))
lines = open(order).read().split("\n")
listed = {l for l in lines if l and not l.startswith("#")}
by_name = {s[2]: s for s in symbols}
def end_of_listed(section):
    at, size = sections[section]
    ends = [by_name[n][0] + by_name[n][1] for n in listed if n in by_name and at <= by_name[n][0] < at + size]
    return max(ends, default=at)
text_end, rodata_end = end_of_listed(".text"), end_of_listed(".rodata")
code, tables, base, pid, first = [], [], None, None, None
for line in trace.splitlines():
    if base is None and "PERF_RECORD_MMAP2" in line and program in line and "r-xp" in line:
        # the program's address: its code segment's start less its offset
        # in the file and the page between offset and address in this link
        m = re.search(r"(\d+)/\d+: \[0x([0-9a-f]+)\(0x[0-9a-f]+\) @ 0x([0-9a-f]+)", line)
        pid, base = int(m.group(1)), int(m.group(2), 16) - int(m.group(3), 16) - 0x1000
        continue
    m = re.search(r"^\s*(\d+)/\d+\s+([\d.]+):.*address=0x([0-9a-f]+) ip=0x([0-9a-f]+)", line)
    if not m or base is None or int(m.group(1)) != pid:
        continue
    at = float(m.group(2))
    first = at if first is None else first
    if at - first > 1.5:
        break
    for address in {int(m.group(3), 16) - base, int(m.group(4), 16) - base}:
        i = bisect.bisect_right(starts, address) - 1
        if i < 0 or not symbols[i][0] <= address < symbols[i][0] + max(symbols[i][1], 1):
            continue
        name = symbols[i][2]
        if name in listed or name in code or name in tables:
            continue
        text_at, text_size = sections[".text"]
        rodata_at, rodata_size = sections[".rodata"]
        if text_at <= address < text_at + text_size and address >= text_end:
            code.append(name)
        elif (rodata_at <= address < rodata_at + rodata_size and address >= rodata_end
              and symbols[i][1] < 16384 and not re.search(r"\.\d+$", name)):
            tables.append(name)
# The code goes after the code listed, the tables after the tables.
split = next(i for i, l in enumerate(lines) if l.startswith("# The read-only data"))
while lines and lines[-1] == "":
    lines.pop()
lines = lines[:split] + code + lines[split:] + tables
open(order, "w").write("\n".join(lines) + "\n")
print(len(code) + len(tables))
PY
)
  echo "round $round: $added names added"
  [ "$added" = 0 ] && break
  cmake --build "$build" --target quendral >/dev/null
done
