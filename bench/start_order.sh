#!/usr/bin/env bash
# Writes app/start_order.txt, the list of code sections the release link puts
# together: those of the functions a start runs. A start touches only part of
# the program, but the kernel maps 64 kB around every page touched, so
# functions spread over the whole file make nearly all of it resident;
# grouped (gold places them after the rest of the code), they share a few
# hundred kB.
#
#   [JOBS=n] bash bench/start_order.sh [output file]
#
# How: a scratch build compiled with -finstrument-functions (build/start-order)
# runs with bench/start_order_recorder.c preloaded, which writes every
# function as it is first entered. It runs twice in a private tmux server
# (own HOME and XDG folders): on an empty folder, and on the folder of
# 100,000 files bench/first_frame.sh makes; each time it waits for the first
# frame (the other panel shows the empty home folder), presses a few moving
# keys and quits with F10. The release build then runs the same two ways
# under callgrind, which names the functions the instrumented build cannot
# see: the C++ runtime's (linked into the release program) and those the
# compiler inlined there but not here. The functions are looked up in the
# release build's objects (build/release) and the runtime's archives, where
# each has a section of its own (-ffunction-sections), and their sections
# written in the order the functions were first entered, the ones only
# callgrind saw after them. main and the static constructors
# (.text.startup.*) come first. Names of functions the release build has as
# clones (.constprop, .isra, .part) are matched by their base name; the
# split-off cold parts (.cold) are left out.
#
# The list goes stale as the code changes; names the link no longer finds are
# skipped, and functions missing from it stay among the rest of the code, so
# an old list costs only resident size. Rerun after larger changes. Threads
# make the order of a few names differ from run to run.
#
# Measured with the list (private tmux server, 160x50, once the screen
# shows): about 910 of the release program's 3,800 functions run, 0.7 MB of
# its 2.7 MB of code. Resident program file, empty folder 2.4-2.6 MB before,
# 1.2 MB after (VmRSS 7.5 -> 6.3 MB); 100,000 files 2.4-2.5 MB before,
# 1.1 MB after (VmRSS 13.8 -> 12.5 MB). Time to the first frame unchanged.
# The runtime's functions, added later, took the program file from 1.8 to
# 1.3 MB resident: without them the 60 or so the start calls lay spread
# over 500 kB of the runtime's code (its locale and stream classes, mostly),
# and the kernel mapped all of it around them.
# Ordering the read-only data as well gains nothing: all of .rodata (190 kB,
# mostly merged string constants, which keep no names to order by) is
# resident either way. --icf=safe makes the code smaller but the start's
# resident code larger (folded functions lose their place in the list).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$here/app/start_order.txt}
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
big="$cache/folder-100000"
big_marker="0000 first-frame marker"
empty_marker="10Quit"  # the key bar, drawn with the first frame
trace_build="$here/build/start-order"

if [ ! -f "$big.done" ]; then
  echo "$big is missing: run bench/first_frame.sh once to make it." >&2
  exit 1
fi
sh "$here/scripts/install-deps.sh" tmux python3 binutils valgrind

make -C "$here" --no-print-directory build ${JOBS:+JOBS=$JOBS}
cmake -S "$here" -B "$trace_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DCMAKE_C_FLAGS=-finstrument-functions -DCMAKE_CXX_FLAGS=-finstrument-functions >/dev/null
cmake --build "$trace_build" --target quendral ${JOBS:+-j "$JOBS"}
traced="$trace_build/app/quendral"
recorder="$trace_build/start_order_recorder.so"
cc -O2 -shared -fPIC -o "$recorder" "$here/bench/start_order_recorder.c"

. "$here/bench/private_tmux.sh"
private_tmux start-order
mkdir -p "$scratch/empty"

# trace NAME FOLDER MARKER COMMAND...: runs COMMAND (the program and what
# runs it) on FOLDER until MARKER shows, moves about, quits.
trace() {
  local name=$1 folder=$2 marker=$3 shown=""
  shift 3
  tmux -L "$sock" -f /dev/null new-session -d -s "$name" -x 160 -y 50 -c "$scratch/home" \
    "exec env $envs $* $(printf '%q' "$folder")"
  for _ in $(seq 1 1200); do
    if tmux -L "$sock" capture-pane -p -t "$name" 2>/dev/null | grep -qF -- "$marker"; then shown=1; break; fi
    sleep 0.1
  done
  if [ -z "$shown" ]; then
    echo "$name: the first frame did not show; the screen was:" >&2
    tmux -L "$sock" capture-pane -p -t "$name" >&2 || true
    exit 1
  fi
  sleep 1
  for key in Down Down PageDown PageDown Up PageUp End Home Tab Down Tab; do
    tmux -L "$sock" send-keys -t "$name" "$key"
    sleep 0.2
  done
  tmux -L "$sock" send-keys -t "$name" F10
  for _ in $(seq 1 600); do
    tmux -L "$sock" has-session -t "$name" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "$name: F10 did not end the program" >&2
  exit 1
}

release="$here/build/release/app/quendral"
for run in empty big; do
  if [ $run = empty ]; then folder="$scratch/empty" marker="$empty_marker"; else folder="$big" marker="$big_marker"; fi
  trace "$run" "$folder" "$marker" LD_PRELOAD="$recorder" QUENDRAL_START_TRACE="$scratch/$run.trace" "$traced"
  trace "$run-cg" "$folder" "$marker" valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$scratch/$run.callgrind" "$release"
done

nm --defined-only "$traced" >"$scratch/traced.nm"
runtime=""
for library in libstdc++.a libgcc.a libgcc_eh.a; do runtime="$runtime $(g++ -print-file-name=$library)"; done
objdump -t "$here/build/release/core/libquendral_core.a" "$here/build/release/app/libquendral_app.a" \
  "$here/build/release/app/CMakeFiles/quendral.dir/main.cpp.o" >"$scratch/release.objdump"
# shellcheck disable=SC2086
objdump -t $runtime >"$scratch/runtime.objdump" 2>/dev/null

python3 - "$scratch" "$output" <<'EOF'
import re, sys
scratch, output = sys.argv[1], sys.argv[2]

clone = re.compile(r'(\.(constprop|isra|part|lto_priv)\.\d+)+$')
def base(name):
    return clone.sub('', name)

names_at = {}
for line in open(f'{scratch}/traced.nm'):
    parts = line.split()
    if len(parts) == 3 and parts[1] in 'tTwWi':
        names_at.setdefault(int(parts[0], 16), []).append(parts[2])

# Functions in the order they were first entered, over both runs.
order, known = [], set()
for run in ('empty', 'big'):
    for line in open(f'{scratch}/{run}.trace'):
        for name in names_at.get(int(line, 16), []):
            b = base(name)
            if b not in known:
                known.add(b)
                order.append(b)

# Functions the instrumented build cannot see: those of the C++ runtime, and
# those the compiler put inline there but not in the release build. The
# release build's runs under callgrind name every function that ran.
# A name is written once, where it first appears (as what ran, "fn=", or as
# what was called, "cfn="), then referred to by number: "fn=(12) name" and
# later "fn=(12)". Objects likewise ("ob=", "cob=").
program_object = re.compile(r'^(c?)ob=\((\d+)\)(?: (.*))?$')
program_functions = re.compile(r'^(c?)fn=\((\d+)\)(?: (.*))?$')
for run in ('empty', 'big'):
    fn_names, ob_names, in_program = {}, {}, False
    for line in open(f'{scratch}/{run}.callgrind'):
        m = program_object.match(line.rstrip('\n'))
        if m:
            if m.group(3):
                ob_names[m.group(2)] = m.group(3)
            if not m.group(1):
                in_program = ob_names.get(m.group(2), '').endswith('/app/quendral')
            continue
        m = program_functions.match(line.rstrip('\n'))
        if not m:
            continue
        if m.group(3):
            fn_names[m.group(2)] = m.group(3)
        if not m.group(1) and in_program:
            b = base(re.sub(r"'\d+$", '', fn_names[m.group(2)]))
            if b not in known:
                known.add(b)
                order.append(b)

# The release objects and the C++ runtime: each function's section, by base
# name.
symbol = re.compile(r'^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+\s+(\S+)$')
sections_of, startup = {}, []
for objects in ('release', 'runtime'):
    for line in open(f'{scratch}/{objects}.objdump'):
        m = symbol.match(line.rstrip('\n'))
        if not m or 'F' not in m.group(1):
            continue
        section, name = m.group(2), m.group(3)
        if not section.startswith('.text') or '.cold' in name:
            continue
        # All of the program's own static constructors run; the runtime's
        # only where their objects are linked, and then callgrind saw them.
        if objects == 'release' and section.startswith('.text.startup.'):
            startup.append(section)
        sections_of.setdefault(base(name), []).append(section)

written, lines = set(), []
def put(section):
    if section not in written:
        written.add(section)
        lines.append(section)
for section in startup:
    put(section)
found = 0
for b in order:
    if b in sections_of:
        found += 1
        for section in sections_of[b]:
            put(section)
with open(output, 'w') as f:
    f.write(''.join(s + '\n' for s in lines))
print(f'{len(order)} functions entered, {found} of them in the release objects; '
      f'{len(lines)} sections written to {output}', file=sys.stderr)
EOF
