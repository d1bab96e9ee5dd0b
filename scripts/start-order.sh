#!/usr/bin/env bash
# Writes app/start_order.txt: the names of every function a start runs,
# whose sections the release link (lld's symbol ordering) places side by
# side at the front of the program's code. A start then maps a few hundred
# kilobytes of the program instead of pages spread over all of it (the kernel maps 64 KiB around
# each page a start touches, so one function in a region costs the whole
# region). Run it again when the start has changed much; a name the link
# no longer finds is skipped, and a function missing from the list only
# lands where it would have without one.
#
#   bash scripts/start-order.sh [PROGRAM]    (default build/release/app/quendral)
#
# The program runs under callgrind in a private tmux on a folder of 45
# entries (the one bench/light_start.sh measures) until the work begun
# after its first frame has settled; every function that ran is listed, in
# the order of their names, so that the list changes little from run to
# run. The search helper the program starts is stopped at the end with the
# scratch folder (bench/private_tmux.sh).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$here/build/release/app/quendral}
case $program in /*) ;; *) program="$PWD/$program" ;; esac
[ -x "$program" ] || { echo "no program at $program (make build)" >&2; exit 1; }
sh "$here/scripts/install-deps.sh" valgrind tmux python3

cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
. "$here/bench/shaped_folder.sh"
folder=$(shaped_folder 45)
. "$here/bench/private_tmux.sh"
private_tmux start-order
out="$scratch/callgrind.out"
tmux -L "$sock" -f /dev/null new-session -d -s order -x 160 -y 50 "sleep 100000"
tmux -L "$sock" new-window -d -t order -n run -c "$scratch/home" \
  "exec env $envs valgrind --tool=callgrind --demangle=no --callgrind-out-file=$out $program $(printf '%q' "$folder")"
for _ in $(seq 1 1200); do
  tmux -L "$sock" capture-pane -p -t order:run 2>/dev/null | grep -qF -- "$marker" && break
  sleep 0.1
done
# valgrind's own process: it writes the file as the program ends.
pid=$(tmux -L "$sock" display -p -t order:run '#{pane_pid}')
# The work begun after the first frame (the leftovers' clearing, the
# helper's warm-up, the Find worker, the folder watch, the repository facts,
# the update check) runs many times slower under callgrind than alone: the
# run goes on until the program has used no processor time for three
# seconds (three minutes at most), so that its code is listed too.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
last=-1 still=0
for _ in $(seq 1 180); do
  sleep 1
  now=$(ticks "$pid")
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
[ -s "$out" ] || { echo "callgrind wrote nothing" >&2; exit 1; }

# Every "fn=(id) name" of the program itself (the libraries' are not ours
# to place); -ffunction-sections gives each its own section to place.
python3 - "$out" "$program" >"$here/app/start_order.txt" <<'PY'
import re, sys
out, program = sys.argv[1], sys.argv[2]
# Names are given once, at an id's first use (as a function or a callee);
# a function ran when it has a block of its own under the program's object.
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
names = sorted({functions[k] for k in ran if k in functions and re.fullmatch(r"[A-Za-z_.$][A-Za-z0-9_.$]*", functions[k])})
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
echo "$(grep -vc '^#' "$here/app/start_order.txt") functions in $here/app/start_order.txt"
