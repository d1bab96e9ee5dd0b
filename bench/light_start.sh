#!/usr/bin/env bash
# A light start at any size, beside nnn in the same run: each figure is a
# ratio to nnn's, measured in turns (quendral, nnn, quendral, nnn …) so that
# the load of a shared machine falls on both alike, and printed with its goal.
#
#   system calls   `quendral --version` under strace -f -c (goal: at most
#                  60); the libraries a start in an empty folder maps
#                  (goal: no libstdc++, libtbb, libre2 or libdeflate)
#   resident       VmRSS once the program has settled after the first frame
#                  (no processor time for 0.4 s, longer than the 200 ms
#                  before a start's deferred work; at most a second) on a
#                  folder of 45 entries (goal: at most 1.3 x nnn's, medians)
#   first frame    the time from opening the window to the first name shown,
#                  at 45 and at 10,000 entries (goal: at most 1.0 x nnn's,
#                  medians), timed through a control client of tmux
#                  (`open_timed`), each finding the search helper running
#                  (`scratch_helper`; its index of the scratch home built)
#   frame written  the same first frame at 45 entries on a pseudo-terminal
#                  of the bench's own (bench/pty_frame.py): the time until
#                  the program has written its first name, with no terminal
#                  reading the frame (reported only: what tmux adds to the
#                  figure above is tmux's, and it takes longer over the
#                  24-bit colours of every cell of our frame than over nnn's
#                  frame of the terminal's own colours)
#   frame in tmux  the bytes of those two first screens, as the programs
#                  wrote them on that pseudo-terminal, written by `cat` into
#                  a tmux window and timed as the first frame is (reported
#                  only): tmux's own part of the first frame, the same for
#                  every program that writes those bytes; and the same for
#                  our screen's bytes up to the end of the row of the first
#                  name alone (reported only): tmux parses all of a frame
#                  it has read before its control client is sent the piece
#                  that holds the name, so the rows below count too
#   peak           VmHWM once the program has settled (no processor time
#                  for a second after the first frame) on a folder of a
#                  million entries, one panel on it and both panels on it,
#                  every run a line (goal: every run at most 0.8 x nnn's
#                  peak of the same turn); the starts of two turns run
#                  side by side, each in a window of its own, so that two
#                  turns take about nnn's listing of the million (some
#                  8 s) rather than six starts one after the other, and
#                  the program's listing meets a busy machine, where a
#                  slower hand-over of the rows could hold a second copy
#                  of them
#
#   bash bench/light_start.sh [runs] [big runs] [big entries]
#                             (default 7 runs, 10 big runs, 1000000 entries)
#
# Builds the release program first (unless QUENDRAL names a build);
# installs nnn, tmux and strace from Debian when missing. The folders are
# made once and kept in ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}
# (the same ones bench/first_frame.sh uses). Not part of CI.
set -eu

runs=${1:-7}
big_runs=${2:-10}
big=${3:-1000000}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}

sh "$here/scripts/install-deps.sh" nnn tmux strace python3

if [ -z "${QUENDRAL:-}" ]; then
  make -C "$here" --no-print-directory build
  QUENDRAL="$here/build/release/app/quendral"
fi
case $QUENDRAL in /*) quendral=$QUENDRAL ;; *) quendral="$PWD/$QUENDRAL" ;; esac

. "$here/bench/shaped_folder.sh"
small=$(shaped_folder 45)
medium=$(shaped_folder 10000)
large=$(shaped_folder "$big")

. "$here/bench/private_tmux.sh"
private_tmux light-start
scratch_helper "$quendral"
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"

status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# open_run COMMAND TEXT: opens window "run" with COMMAND and waits until
# TEXT is on its screen (two minutes at most); prints the milliseconds.
open_run() {
  close_run
  open_timed run "$scratch/home" "$2" "$1"
}
run_pid() { tmux -L "$sock" display -p -t bench:run '#{pane_pid}'; }
# Every window named "run" goes, by its id: were one left standing, the name
# would stand for two windows and every later look at it would fail. Then
# until their programs have ended (at most 2 s).
close_run() {
  local id name pid pids
  pids=$(tmux -L "$sock" list-windows -t bench -F '#{window_name} #{pane_pid}' 2>/dev/null |
    awk '$1 == "run" { print $2 }')
  tmux -L "$sock" list-windows -t bench -F '#{window_id} #{window_name}' 2>/dev/null |
    while read -r id name; do
      [ "$name" != run ] || tmux -L "$sock" kill-window -t "$id" 2>/dev/null || true
    done
  for pid in $pids; do ended "$pid" 2; done
}

# frame COMMAND [RESIDENT]: "milliseconds settled_rss_kb" for one start on a
# folder; with RESIDENT "no", "milliseconds -" without the wait for the
# program to settle (up to a second a start) that its resident size needs.
frame() {
  local ms pid rss=-
  ms=$(open_run "$1" "$marker")
  if [ "${2:-yes}" != no ]; then
    pid=$(run_pid)
    settled "$pid" 0.4 1
    rss=$(status_kb "$pid" VmRSS)
  fi
  echo "$ms $rss"
  close_run
}

# peaks COMMAND...: the commands side by side (bench/side_by_side_peaks.sh),
# each read once it shows the first name (three minutes at most) and has
# then used no processor time for a second: VmHWM in kB, one line each. A
# second is enough: the program's listing and its sort run without a pause
# until the rows are in place, and what the start leaves for later begins
# 200 ms after the first frame.
. "$here/bench/side_by_side_peaks.sh"
peaks() { side_by_side_peaks "$marker" 360 180 "$@"; }

echo "quendral: $quendral"
echo "nnn:      $(command -v nnn) ($(nnn -V))"
echo "load:     $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# --- system calls of --version, and what a start maps ---
calls() {  # calls COMMAND...: the system calls it makes, its children's too
  local out
  out=$(mktemp)
  strace -f -c -o "$out" "$@" >/dev/null 2>&1 || true
  awk '$NF == "total" { print ($4 ~ /^[0-9]+$/ ? $4 : $3) }' "$out"
  rm -f "$out"
}
q_calls=$(calls "$quendral" --version)
n_calls=$(calls nnn -V)
figure_header
figure "system calls of --version (nnn -V)" "$q_calls" "$n_calls" 1 "" "at most" 60
empty="$scratch/empty"
mkdir -p "$empty"
open_run "$quendral $(printf '%q' "$empty")" ".." >/dev/null
sleep 1
heavy=$(grep -oE 'lib(stdc\+\+|tbb|re2|deflate|m)[^/ ]*\.so[^/ ]*$' "/proc/$(run_pid)/maps" | sort -u | tr '\n' ' ')
close_run
echo "mapped by a start in an empty folder: ${heavy:-(none of libstdc++, libtbb, libre2, libdeflate, libm)}" >&2
figure "libstdc++, libtbb, libre2, libdeflate mapped at a start" "$(echo "$heavy" | tr ' ' '\n' | grep -cE 'stdc|tbb|re2|deflate' || true)" \
  "" 1 "" "at most" 0

# --- first frame and resident size at 45 and 10,000 entries ---
for size in 45 10000; do
  folder=$small resident=yes
  [ "$size" = 45 ] || folder=$medium resident=no
  q=$(printf '%q' "$folder")
  frame "$quendral $q" >/dev/null
  frame "nnn $q" >/dev/null
  scratch_settled
  qt="" qr="" nt="" nr=""
  for i in $(seq 1 "$runs"); do
    # Who goes first changes every turn.
    if [ $((i % 2)) = 1 ]; then
      read -r a b < <(frame "$quendral $q" $resident); read -r c d < <(frame "nnn $q" $resident)
    else
      read -r c d < <(frame "nnn $q" $resident); read -r a b < <(frame "$quendral $q" $resident)
    fi
    qt="$qt $a" qr="$qr $b" nt="$nt $c" nr="$nr $d"
  done
  mqt=$(echo $qt | tr ' ' '\n' | median -) mnt=$(echo $nt | tr ' ' '\n' | median -)
  figure "first frame, $size entries (nnn)" "$mqt" "$mnt" 1000 s ratio 1.0
  if [ "$resident" = yes ]; then
    mqr=$(echo $qr | tr ' ' '\n' | median -) mnr=$(echo $nr | tr ' ' '\n' | median -)
    figure "resident, 45 entries (nnn)" "$mqr" "$mnr" 1024 MB ratio 1.3
  fi
done

# --- the first frame written, 45 entries, no terminal reading it ---
# In the scratch home, as the windows above: the other panel shows it.
written() { (cd "$scratch/home" && python3 "$here/bench/pty_frame.py" 160 50 "$marker" env $envs "$@"); }
qw="" nw=""
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) = 1 ]; then
    qw="$qw $(written "$quendral" "$small")"; nw="$nw $(written nnn "$small")"
  else
    nw="$nw $(written nnn "$small")"; qw="$qw $(written "$quendral" "$small")"
  fi
done
figure "first frame written, 45 entries, no terminal (nnn)" "$(echo $qw | tr ' ' '\n' | median -)" \
  "$(echo $nw | tr ' ' '\n' | median -)" 1000 s none 0

# --- the bytes of those first screens written by cat into tmux ---
PTY_FRAME_SAVE="$scratch/frame.quendral" written "$quendral" "$small" >/dev/null
PTY_FRAME_SAVE="$scratch/frame.nnn" written nnn "$small" >/dev/null
# Our screen up to the first cursor move after the first name: the rows
# down to the name's own.
python3 - "$scratch/frame.quendral" "$scratch/frame.rows" "$marker" <<'PY'
import re, sys
frame = open(sys.argv[1], "rb").read()
name = frame.find(sys.argv[3].encode())
move = re.compile(rb"\x1b\[[0-9]+;[0-9]+H").search(frame, name) if name >= 0 else None
open(sys.argv[2], "wb").write(frame[:move.start()] if move else frame)
PY
# The three in turns (ours, its rows, nnn's; the order reversed every other
# turn), every window opened and closed by one control client
# (`pane_outputs.py turns`): a process of its own a window, as open_run
# takes, cost some 0.25 s each, 11 s of the bench for these 45.
replayed() { echo "exec env $envs sh -c 'cat $1; exec sleep 100'"; }
close_run
{ read -r qc; read -r rc; read -r nc; } < <(python3 "$here/bench/pane_outputs.py" turns "$sock" bench run \
  "$scratch/home" "$marker" $((2 * runs + 1)) "$(replayed "$scratch/frame.quendral")" \
  "$(replayed "$scratch/frame.rows")" "$(replayed "$scratch/frame.nnn")")
figure "first screen's bytes by cat into tmux, 45 entries (nnn's)" "$(echo $qc | tr ' ' '\n' | median -)" \
  "$(echo $nc | tr ' ' '\n' | median -)" 1 ms none 0
figure "its rows down to the first name's by cat into tmux (nnn's screen)" "$(echo $rc | tr ' ' '\n' | median -)" \
  "$(echo $nc | tr ' ' '\n' | median -)" 1 ms none 0

# --- peak at a million entries, every run ---
q=$(printf '%q' "$large")
home=$(printf '%q' "$scratch/home")
# every run a figure of its own: the goal holds for each. Two turns at a
# time, their six starts side by side; read once their windows have gone.
# Not more at once: the starts are bound by the processors (nnn some 6 s
# of processor time on the million, each of ours some 11 s, half of it its
# listing's system calls), and ten turns at once took as long as five
# pairs (53 s against 52 s).
turn=1
while [ "$turn" -le "$big_runs" ]; do
  pair=1
  [ "$turn" -lt "$big_runs" ] || pair=0
  starts=("$quendral $q $home" "$quendral $q $q" "nnn $q")
  [ "$pair" = 0 ] || starts+=("$quendral $q $home" "$quendral $q $q" "nnn $q")
  peaks "${starts[@]}" >"$scratch/peaks"
  for t in $(seq "$turn" $((turn + pair))); do
    { read -r one; read -r two; read -r n; }
    figure "peak, $big entries, one panel, run $t (nnn)" "$one" "$n" 1024 MB ratio 0.8
    figure "peak, $big entries, two panels, run $t (nnn)" "$two" "$n" 1024 MB ratio 0.8
  done <"$scratch/peaks"
  turn=$((turn + pair + 1))
done
