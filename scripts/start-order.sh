#!/usr/bin/env bash
# Writes app/start_order.txt: the names of every function a start runs,
# whose sections the release link (lld's symbol ordering) places side by
# side at the front of the program's code, and of the read-only tables it
# reads, placed at the front of .rodata. A start then maps a few hundred
# kilobytes of the program instead of pages spread over all of it (the
# kernel maps 64 KiB around each page a start touches, so one function or
# table in a region costs the whole region). Run it again when the start
# has changed much; a name the link no longer finds is skipped, and one
# missing from the list only lands where it would have without one.
#
#   bash scripts/start-order.sh [PROGRAM [STARTS]]
#                         (default build/release/app/quendral, 4 starts)
#
# The program runs in a private tmux on a folder of 45 entries (the one
# bench/light_start.sh measures), once alone (so that the later runs find
# its search helper running, as most starts do), then STARTS times under
# callgrind (the functions) and STARTS times under lackey (the loads), each
# time until the work begun after its first frame has settled. Each start
# shows the next of the start's hints, and each hint reaches code and
# tables of its own (the keys it names, the features it offers): the list
# holds what any of them ran. The names are listed in their own order, so
# that the list changes little from run to run. Last,
# scripts/start-order-faults.sh adds what starts at full speed reach and
# the runs under valgrind did not, and links the program with the list.
# The search helper the program starts is stopped at the end with the
# scratch folder (bench/private_tmux.sh).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build/release/app/quendral}
starts=${2:-4}
case $program in /*) ;; *) program="$PWD/$program" ;; esac
[ -x "$program" ] || { echo "no program at $program (make build)" >&2; exit 1; }
sh "$here/scripts/install-deps.sh" valgrind gdb tmux python3

cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
. "$here/bench/shaped_folder.sh"
folder=$(shaped_folder 45)
. "$here/bench/private_tmux.sh"
private_tmux start-order
out="$scratch/callgrind.out"
reads="$scratch/reads"
tmux -L "$sock" -f /dev/null new-session -d -s order -x 160 -y 50 "sleep 100000"

# The program's address in a process (valgrind's own, which maps it).
program_base() {
  awk -v p="$program" '$6 == p && $3 == "00000000" { split($1, r, "-"); print r[1]; exit }' "/proc/$1/maps"
}

# run_settled TOOL OPTION...: runs the program under valgrind's TOOL in the
# window "run" on the folder. The work begun after the first frame (the
# leftovers' clearing, the helper's warm-up, the Find worker, the folder
# watch, the repository facts, the update check) runs many times slower
# under valgrind than alone: the run goes on until the program has used no
# processor time for three seconds (three minutes at most), so that what it
# runs and reads is listed too. Leaves the program's address in $base.
run_settled() {
  local pid last=-1 still=0 now
  tmux -L "$sock" new-window -d -t order -n run -c "$scratch/home" \
    "exec env $envs valgrind $* $program $(printf '%q' "$folder")"
  wait_for_text order:run "$marker" 1200
  # valgrind's own process: it writes its findings as the program ends.
  pid=$(tmux -L "$sock" display -p -t order:run '#{pane_pid}')
  base=$(program_base "$pid")
  for _ in $(seq 1 180); do
    sleep 1
    now=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
    if [ "$now" = "$last" ]; then
      still=$((still + 1))
      [ "$still" -ge 3 ] && break
    else
      still=0
    fi
    last=$now
  done
  kill -TERM "$pid"
  for _ in $(seq 1 300); do [ -d "/proc/$pid" ] || break; sleep 0.1; done
}

# A start as a user's usually is: with the search helper a start before began
# already running and its state written. One plain start first, left to settle.
tmux -L "$sock" new-window -d -t order -n warm -c "$scratch/home" "exec env $envs $program $(printf '%q' "$folder")"
wait_for_text order:warm "$marker" 600
sleep 5
tmux -L "$sock" kill-window -t order:warm

for i in $(seq 1 "$starts"); do
  run_settled --tool=callgrind --demangle=no --callgrind-out-file="$out.$i"
  [ -s "$out.$i" ] || { echo "callgrind wrote nothing" >&2; exit 1; }
done

# The read-only data a start reads: every load lackey reports in the
# program's .rodata, as the 16-byte lines it falls in (the tables named
# there are placed beside each other at the front of .rodata, so that a
# start maps a few of its pages instead of pages all over it). Its report
# is large, so it is read as it is written.
# valgrind places a position-independent program at 0x108000; the reads
# kept are those of the 64 MiB from 0x100000 (the program's sections among
# them), and those of its .rodata are taken once its address is known.
for i in $(seq 1 "$starts"); do
rm -f "$scratch/lackey"
mkfifo "$scratch/lackey"
python3 - "$scratch/lackey" "$reads.$i" <<'PY' &
import sys
source, into = sys.argv[1], sys.argv[2]
low, high = 0x100000, 0x100000 + (64 << 20)
seen = set()
with open(source, errors="replace") as lines:
    for line in lines:
        if line.startswith((" L ", " M ")):
            at = int(line[3:line.index(",")], 16)
            if low <= at < high:
                seen.add(at >> 4)
with open(into, "w") as out:
    out.write("".join(f"{line << 4}\n" for line in sorted(seen)))
PY
reader=$!
run_settled --tool=lackey --trace-mem=yes --log-file="$scratch/lackey"
wait "$reader"
done
cat "$reads".* >"$reads"

# Every "fn=(id) name" of the program itself (the libraries' are not ours
# to place); -ffunction-sections gives each its own section to place.
python3 - "$program" "$out".* >"$here/app/start_order.txt" <<'PY'
import re, sys
program, outs = sys.argv[1], sys.argv[2:]
# Names are given once in each file, at an id's first use (as a function or
# a callee); a function ran when it has a block of its own under the
# program's object.
found = set()
for out in outs:
    objects, functions, ran, current = {}, {}, set(), None
    for line in open(out, errors="replace"):
        m = re.match(r"(c?ob|c?fn)=\((\d+)\)(?: (.*))?", line)
        if not m:
            continue
        kind, key, name = m.group(1), m.group(2), m.group(3)
        table = objects if kind.endswith("ob") else functions
        if name:
            table[key] = name.strip()
        if kind == "ob":
            current = objects.get(key)
        elif kind == "fn" and current == program:
            ran.add(key)
    found |= {functions[k] for k in ran if k in functions}
names = sorted(n for n in found if re.fullmatch(r"[A-Za-z_.$][A-Za-z0-9_.$]*", n))
print("# The code a start runs, placed first by the release link (scripts/start-order.sh).")
listed = set()
for name in names:
    # A constructor or destructor called by its complete-object name (C1,
    # D1) is compiled as its base-object one (C2, D2), under whose name its
    # section goes.
    for symbol in (name, re.sub(r"([CD])1(E|I)", r"\g<1>2\2", name)):
        if symbol not in listed:
            listed.add(symbol)
            print(symbol)
PY
functions=$(grep -vc '^#' "$here/app/start_order.txt")

# The named tables of .rodata that the start read, after the code: the
# program's own and the C++ runtime's (its weak and unique objects, such as
# the names of its types, among them).
python3 - "$reads" "$program" "$((16#$base))" >>"$here/app/start_order.txt" <<'PY'
import bisect, re, subprocess, sys
reads, program, base = sys.argv[1], sys.argv[2], int(sys.argv[3])
sections = subprocess.run(["readelf", "-SW", program], capture_output=True, text=True).stdout
at, size = next((int(m.group(1), 16), int(m.group(2), 16))
                for m in re.finditer(r"\.rodata\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", sections))
tables = []
for line in subprocess.run(["nm", "-n", "-S", "--defined-only", program], capture_output=True, text=True).stdout.splitlines():
    fields = line.split()
    if len(fields) == 4 and fields[2] in "rRVu" and at <= int(fields[0], 16) < at + size:
        tables.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
tables.sort()
starts = [t[0] for t in tables]
read = set()
for line in open(reads):
    address = int(line) - base
    i = bisect.bisect_right(starts, address + 15) - 1
    while i >= 0 and tables[i][0] + tables[i][1] > address:
        read.add(tables[i][2])
        i -= 1
print("# The read-only data a start reads, placed first in .rodata by the same link.")
# A compiler's local name (CSWTCH.12) differs from build to build. A table
# of 16 KiB or more (the bulk of a catalog, whose rarer messages the slow run
# under valgrind shows) stays where it lies: in front it would push the small
# tables a start reads behind it, over more pages.
sizes = {name: size for _, size, name in tables}
for name in sorted(n for n in read if not re.search(r"\.\d+$", n) and sizes[n] < 16384):
    print(name)
PY
# The catalog keys the first screen looks up (core/i18n/first_screen_keys.txt),
# from a run under gdb that notes each key the catalog tables are searched
# for (the key, a string_view, comes in the second and third registers).
keys_log="$scratch/keys.log"
cat >"$scratch/keys.gdb" <<GDB
set pagination off
set logging file $keys_log
set logging redirect on
set logging enabled on
break quendral::CatalogIndex::find_in_table
commands
silent
eval "printf \\"key %%.%ds\\\\n\\", \$rdx", \$rsi
continue
end
run
GDB
tmux -L "$sock" new-window -d -t order -n keys -c "$scratch/home" \
  "exec env $envs gdb -q -batch -x $(printf '%q' "$scratch/keys.gdb") --args $program $(printf '%q' "$folder")"
wait_for_text order:keys "$marker" 600
sleep 3
# A line ending in "." (every key under it: the hints, one of which each
# start shows in turn) is kept as it was written.
keys_file="$here/core/i18n/first_screen_keys.txt"
{
  echo "# The catalog keys a start looks up for its first screen (scripts/start-order.sh"
  echo "# writes this list): core/i18n/generator/catalog_tables.cpp puts them in a part"
  echo "# of each catalog table of their own. A key missing here is still found. A line"
  echo "# ending in \".\" names every key under it, and is kept when the list is written."
  { grep -v '^#' "$keys_file" 2>/dev/null | grep '\.$' || true
    awk '$1 == "key" { print $2 }' "$keys_log"; } | sort -u
} >"$keys_file.new"
mv "$keys_file.new" "$keys_file"
tmux -L "$sock" kill-window -t order:keys

echo "$functions functions and $(($(grep -vc '^#' "$here/app/start_order.txt") - functions)) tables in $here/app/start_order.txt"
echo "$(grep -vc '^#' "$keys_file") keys in $here/core/i18n/first_screen_keys.txt"

# What the slow runs missed, from starts at full speed, linked with the new
# list first: in a program linked with the old one, the names listed lie all
# over its code, and no fault would lie past them.
build=$(dirname "$(dirname "$program")")
cmake --build "$build" --target quendral >/dev/null
bash "$here/scripts/start-order-faults.sh" "$build"
