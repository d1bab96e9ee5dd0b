#!/usr/bin/env bash
# Time to the first frame on a folder of 100,000 files (or as many as the
# second argument asks for: 1000000 for the folder of a million), and the
# resident size once it shows, for Quendral next to nnn, mc and plain `ls` in
# the same run. Each program runs in a private tmux server (own HOME and XDG folders);
# the clock starts when its window is opened and stops when the screen shows
# a known name: the file that sorts first for the file managers, a line
# printed after the listing for `ls`. The programs take turns, one run of
# each a round (the order reversed every other round); the figures are the
# medians, each beside nnn's (no goal here: bench/light_start.sh holds the
# goals of a start). Not part of CI.
#
#   bash bench/first_frame.sh [runs] [entries]   (default 5 runs each, median
#                                                 shown; 100000 entries)
#   bash bench/first_frame.sh 3 1000000          (the folder of a million)
#
# Builds the release program first (unless QUENDRAL names a build; another
# build named by QUENDRAL_BEFORE is measured alongside); installs nnn, mc and tmux from Debian
# when missing. The folder is made once and kept in
# ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}.
#
# Numbers from one run each (median of 5, 160x50 window, warm page cache)
# on the 8-core development machine while other builds kept it busy, which
# slows every program here alike (an empty folder took about 0.5 s to show
# for each at a load of 30); on a quiet machine ls takes about 0.14 s, nnn
# 0.37 s and mc 1.3 s.
#
#   load about 12          first frame   VmRSS     VmHWM
#     ls                       0.69 s     (26 MB peak, measured apart)
#     nnn                      0.63 s     9.6 MB    11.1 MB
#     mc                       1.35 s    47.6 MB    48.1 MB
#     quendral before          1.67 s    62.0 MB    89.8 MB
#     quendral after           0.69 s    42.8 MB    42.7 MB
#   load about 30
#     ls                       0.92 s
#     nnn                      0.89 s     9.7 MB    11.2 MB
#     mc                       1.88 s    47.6 MB    48.5 MB
#     quendral before          2.06 s    61.9 MB    89.6 MB
#     quendral after           1.34 s    42.9 MB    42.9 MB   (before the
#                              first rows were sent ahead of the sort)
#
# The resident size before any folder is read (an empty folder) is about
# 3.7-4.0 MB: 1.3 MB of the program file (its start-up code, the C++
# runtime's included), 1.4-1.6 MB libc, 0.2 MB the loader, 0.5 MB for the
# two screen buffers of a 160x50 window and about 0.25 MB of heap. ICU and
# the compression libraries are loaded only when a text or an archive needs them. Then about
# 50 bytes for each entry: a 48-byte row (the name, up to 20 bytes kept in
# the row, the listed folder shared by all rows, size, time, mode, flags)
# and the heap block of a longer name. nnn keeps about 60 bytes an entry
# and starts at 3.6 MB. A quiet machine, one run each of five (the earlier
# builds were measured in runs before, beside nnn at 0.516-0.553 s and
# 9.6-9.7 MB):
#
#                          first frame   VmRSS   settled   VmHWM
#     ls                       0.485 s     1.8 MB              (26 MB peak, apart)
#     nnn                      0.534 s     9.7 MB    9.7 MB    11.3 MB
#     mc                       1.069 s    47.6 MB   47.6 MB    48.4 MB
#     quendral (full paths)    0.365 s    41.9 MB   42.6 MB    42.6 MB
#     quendral (80-byte rows)  0.265 s    24.6 MB   18.5 MB    24.4 MB
#     quendral (8-byte order)  0.214 s    11.6 MB   10.6 MB    11.3 MB
#     quendral (15-byte names) 0.214 s    10.5 MB   10.5 MB    10.5 MB
#     quendral (no libm, the
#       runtime's code grouped) 0.216 s   10.2 MB    9.6 MB     9.9 MB
#     quendral                 0.199 s     9.7 MB    8.8 MB     9.3 MB
#
# (The order of a listing is sorted as positions of four bytes; with eight,
# the sort and its merge buffers raised the peak by about 1 MB.)
#
# ("VmRSS" is read when the first frame shows, while the listing may still be
# sorted; "settled" once the program has used no processor time for 0.4 s,
# at most a second later.) The names of this folder are ordered
# without ICU's collator: printable ASCII and the accented Latin letters are
# compared by rules of their own that order as the collator does, with no
# key table beside the rows.
#
# Before: the listing thread read and examined the entries one by one; the
# run loop then copied every name and path to sort them, keyed them,
# sorted and drew, and a listing slower than the 150 ms listing wait was
# only shown at the loop's next 200 ms tick. After: the entries' facts are
# read on several threads, the listing thread sorts (collation keys kept in
# one buffer per thread, slices sorted on several threads and merged) and
# first sends the rows a panel shows (found without the whole sort), the
# finished listing wakes the loop at once, and results are moved rather
# than copied. Most of what is left is the examination of each entry (one
# fstatat each, which ls without -l skips) and the program's fixed start.
#
# The folder of a million entries (`bash bench/first_frame.sh 3 1000000`,
# release build, median of 3, 160x50 window, warm page cache, at a load of
# about 30 from other builds, which slows every program alike):
#
#                          first frame   VmRSS   settled   VmHWM
#     quendral                  2.819 s    58.9 MB   59.7 MB   60.4 MB
#     nnn                       4.137 s    64.9 MB   64.9 MB   80.1 MB
#     mc                        6.686 s   381.5 MB  381.5 MB  395.8 MB
#     ls                        4.522 s     1.8 MB              (242.5 MB peak, apart)
set -eu

runs=${1:-5}
entries=${2:-100000}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}

sh "$here/scripts/install-deps.sh" nnn mc tmux python3

# QUENDRAL=path/to/quendral measures that build instead of a fresh one.
if [ -z "${QUENDRAL:-}" ]; then
  make -C "$here" --no-print-directory build
  QUENDRAL="$here/build/release/app/quendral"
fi
# The programs start in a scratch folder: names given relative to here are
# made absolute.
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
quendral=$(absolute "$QUENDRAL")
[ -z "${QUENDRAL_BEFORE:-}" ] || QUENDRAL_BEFORE=$(absolute "$QUENDRAL_BEFORE")

. "$here/bench/shaped_folder.sh"
folder=$(shaped_folder "$entries")

. "$here/bench/private_tmux.sh"
private_tmux first-frame
scratch_helper "$quendral"
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"

# run_one COMMAND TEXT: opens a window running COMMAND, waits until TEXT is
# on its screen; prints "milliseconds rss_kb hwm_kb settled_rss_kb".
run_one() {
  local cmd=$1 text=$2 ms pid rss hwm
  # A big folder can take a while under load: up to two minutes.
  ms=$(open_timed run "$scratch/home" "$text" "$cmd")
  pid=$(tmux -L "$sock" display -p -t bench:run '#{pane_pid}')
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  # Once the listing has settled (a program may still be sorting when it
  # first draws), the resident size again.
  settled "$pid" 0.4 1
  settled=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  close_window run
  echo "$ms ${rss:-0} ${hwm:-0} ${settled:-0}"
}

ls_rss() {
  python3 - "$folder" <<'EOF'
import resource, subprocess, sys
subprocess.run(["ls", sys.argv[1]], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
}

q=$(printf '%q' "$folder")
# The file managers show the folder in one panel; the other panel (where
# there is one) shows the empty home folder the window starts in.
# QUENDRAL_BEFORE=path/to/an/older/quendral is measured alongside.
names="quendral ${QUENDRAL_BEFORE:+before} nnn mc ls"
command_of() {
  case $1 in
    quendral) echo "$quendral $q" ;;
    before) echo "$QUENDRAL_BEFORE $q" ;;
    nnn) echo "nnn $q" ;;
    mc) echo "mc $q" ;;
    ls) echo "sh -c 'ls $q; echo ls-listing-done; exec sleep 100000'" ;;
  esac
}
text_of() { if [ "$1" = ls ]; then echo ls-listing-done; else echo "$marker"; fi; }
# One warm-up each, then the rounds.
for name in $names; do run_one "$(command_of "$name")" "$(text_of "$name")" >/dev/null; : >"$scratch/$name"; done
scratch_settled
for round in $(seq 1 "$runs"); do
  order=$names
  [ $((round % 2)) = 1 ] || order=$(echo $names | tr ' ' '\n' | tac | tr '\n' ' ')
  for name in $order; do run_one "$(command_of "$name")" "$(text_of "$name")" >>"$scratch/$name"; done
done
ls_hwm=$(ls_rss)
echo "$entries entries, $runs rounds, medians"
figure_header
for name in $names; do
  [ "$name" != nnn ] || continue
  figure "first frame, $name (nnn)" "$(median "$scratch/$name" 1)" "$(median "$scratch/nnn" 1)" 1000 s none 0
done
for name in quendral ${QUENDRAL_BEFORE:+before} mc; do
  figure "VmRSS at the first frame, $name (nnn)" "$(median "$scratch/$name" 2)" "$(median "$scratch/nnn" 2)" 1024 MB none 0
  figure "VmRSS settled, $name (nnn)" "$(median "$scratch/$name" 4)" "$(median "$scratch/nnn" 4)" 1024 MB none 0
  figure "VmHWM, $name (nnn)" "$(median "$scratch/$name" 3)" "$(median "$scratch/nnn" 3)" 1024 MB none 0
done
figure "VmHWM, ls, measured apart (nnn)" "$ls_hwm" "$(median "$scratch/nnn" 3)" 1024 MB none 0
