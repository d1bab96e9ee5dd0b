#!/bin/sh
# Moving 10,000 files to the bin and undoing it, one after the other in the
# same run, through the file-operation job and the undo job
# (bench/fs/bin_undo_driver.cpp). Goal: the undo takes at most twice as
# long as the binning (printed as the binning's "peer"). Builds the release driver first. Not run in CI.
#
# Measured 2026-12-12 on a shared machine (8 CPUs, five other builds
# running), one run of 10,000 files each:
#   release build:                 bin 0.995 s  undo 0.980 s  undo/bin 0.99
#   debug with address sanitizer:  bin 3.34 s   undo 2.79 s   undo/bin 0.84
# all 10,000 back both times.
# The undo reads the bins' info files once for the whole job; reading
# them again for every item had made it grow with the square of the count.
#
# Then the program itself, through its keys in a private tmux server: Ctrl+A,
# F8 and Enter on a folder of --keyed-files empty files (default 30,000),
# then Ctrl+Z, while the benchmark build logs every pass of its run loop of
# 1 ms or more (QUENDRAL_SLOW_PASS_MS). Printed: the time from the key to
# the job's end on the screen, and the longest pass from the key until the
# program has settled after it (goal: none over 50 ms, so that keys and
# frames go on while the job runs and when it ends). Noting the changed
# folders once per item had made these passes grow with the square of the
# count: 9 s for the binning of 30,000 files and 24 s for its undo, the
# screen frozen.
#
#   sh bench/bin_undo.sh [--dir DIR] [--files N] [--keyed-files N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/figures.sh"
dir=${TMPDIR:-/tmp}
files=10000
keyed=30000
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --keyed-files) keyed=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
ninja -C "$build" -j2 quendral_bin_undo_driver quendral >/dev/null
driven=$(mktemp -d "$dir/quendral-bin-undo.XXXXXX")
# The driver prints "files N  bin S s  undo S s  undo/bin R  back N".
set -- $("$build/bench/quendral_bin_undo_driver" "$driven" "$files")
rm -rf "$driven"
echo "$files files, ${12} back"
figure_header
figure "undo of $files files (their binning)" "$7" "$4" 1 s ratio 2

here=$root
sh "$root/scripts/install-deps.sh" tmux python3
. "$root/bench/private_tmux.sh"
private_tmux bin-undo
QUENDRAL="$build/app/quendral"
scratch_helper "$QUENDRAL"
folder="$scratch/home/d$keyed"
python3 -c 'import os, sys
os.makedirs(sys.argv[1])
for i in range(int(sys.argv[2])): open(os.path.join(sys.argv[1], "f%07d" % i), "w").close()' "$folder" "$keyed"
passes_log="$scratch/passes.log"
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"
tmux -L "$sock" new-window -d -t bench -n run -c "$folder" \
  "exec env $envs QUENDRAL_SLOW_PASS_MS=1 QUENDRAL_SLOW_PASS_LOG=$passes_log $QUENDRAL"
# The probe prints, for the binning and then the undo: the seconds from the
# key to the job's end on the screen (-1: not within ten minutes), the
# longest pass's processor and wall milliseconds.
set -- $(BENCH_DIR="$root/bench" python3 - "$sock" "$passes_log" "$keyed" <<'PROBE'
import os, subprocess, sys, time
sys.path.insert(0, os.environ["BENCH_DIR"])
import loop_passes, program_settled
sock, log, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
def tmux(*a):
    return subprocess.run(["tmux", "-L", sock] + list(a), capture_output=True, text=True).stdout
def screen():
    return tmux("capture-pane", "-p", "-t", "bench:run")
def keys(*k):
    tmux("send-keys", "-t", "bench:run", *k)
def wait_for(text, limit=600.0):
    t0 = time.monotonic()
    while text not in screen():
        if time.monotonic() - t0 > limit:
            return None
        time.sleep(0.01)
    return time.monotonic() - t0
PID = int(tmux("display", "-p", "-t", "bench:run", "#{pane_pid}").strip())
def settle():
    program_settled.settle(PID, 0.5, 60.0)
wait_for("f%07d" % 0, 60)
settle()
out = []
for name, steps, done in (("bin", [("C-a",), ("F8",), None, ("Enter",)], "Moved %d items to the bin" % n),
                          ("undo", [("C-z",)], "Undone: ")):
    t0 = time.monotonic()
    for step in steps:
        if step is None:
            wait_for("Move %d items to the bin?" % n, 60)
        else:
            keys(*step)
    took = wait_for(done)
    settle()
    by_work, by_wall = loop_passes.longest(log, t0, time.monotonic())
    work, what, wall = by_work[0], by_work[2], by_wall[1]
    print("%-5s shown after %s s; longest pass %d ms of processor, %d ms wall: %s" % (
        name, "%.2f" % took if took is not None else "(never)", work, wall, what), file=sys.stderr)
    out += ["%.3f" % took if took is not None else "-1", str(work), str(wall)]
print(" ".join(out))
PROBE
)
echo "$keyed files through the keys (Ctrl+A, F8, Enter; Ctrl+Z)"
figure "binning $keyed files: key to its end shown" "$1" "" 1 s none 0
figure "binning $keyed files: longest loop pass (processor)" "$2" "" 1 ms "at most" 50
figure "binning $keyed files: longest loop pass (wall)" "$3" "" 1 ms "at most" 50
figure "undo of $keyed files: key to its end shown" "$4" "" 1 s none 0
figure "undo of $keyed files: longest loop pass (processor)" "$5" "" 1 ms "at most" 50
figure "undo of $keyed files: longest loop pass (wall)" "$6" "" 1 ms "at most" 50
