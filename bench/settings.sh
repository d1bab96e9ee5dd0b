#!/usr/bin/env bash
# The Settings screen: the time from F12 to the drawn screen, the processor
# time of one frame of the Finding files area, and what opening it reads
# from disk. Quendral runs in a private tmux server (own HOME and XDG
# folders) beside mc, whose F9 menu bar is its nearest screen of settings:
# the two take turns, one run of each a round, the order reversed every
# other round; the figures are the medians. Not part of CI.
#
#   bash bench/settings.sh [runs] [keys]   (default 9 openings each, and
#                                           200 cursor moves for the frame)
#
# F12 to the screen: from the program's read of the key to its write of the
# frame, both stamped by strace (started with the program, stopping it only
# for reads and writes), the goal's figure. As tmux shows it, beside mc: the
# clock starts as the key is sent and stops when the pane shows the area
# column ("Finding files"); mc's (F9, then Down) when its first menu drops
# down ("Listing format"). Both of those include tmux's own time to send a
# key and to show a pane, some tens of milliseconds here, so they are
# reported without a goal. A frame: the program's processor time (utime + stime of
# /proc/PID/stat) over `keys` cursor moves in the Finding files area, each
# move one key and one frame, divided by their count; mc's over as many
# moves in its panel. Only the thread that reads the keys and draws is
# counted (/proc/PID/task/PID/stat): the name index and the folder watch
# work on their own threads on whatever the rest of the machine changes
# meanwhile, which is no part of a frame. Reads: strace follows the running program from F12
# until the screen shows, and every file it opens is listed; only
# config.toml and state.json may be among them. A saved toggle: Space on
# confirm_delete with a 20 KB commented config.toml, from the return of the
# program's wait for input with the key to read to its call of the rename of
# the new file over config.toml (both stamped by strace, started with the
# program and stopping it only for those calls), beside the floor of
# writing and fsyncing the same bytes up to the call of the rename that
# replaces its own file, taken beside each toggle in the same round, after
# it and before it in turn.
#
# Measured 2026-12-17 on two CPUs of the shared machine (load average 1.5
# to 3), 9 toggles a run, three runs each, interleaved: the toggle above its
# floor 0.61, 0.70 and 0.55 ms while config.toml was read with its defaults
# made twice and its comments scanned byte by byte, 0.43, 0.41 and 0.40
# after. Of a toggle, the program's work before the rename is some 0.6 to
# 0.9 ms (the key routed to the row, the file read, edited and read back,
# its configuration read in full); the fsyncs on either side swing by a
# millisecond and more, so that at 3 toggles (the table's size) three runs
# gave -1.3, 0.3 and 1.7 ms before and 0.6, 2.9 and 0.5 after. Timed
# apart (strace -T on the fsync as well, nine toggles), the program's fsync
# of the new file took 0.42 to 2.05 ms and the rest (strace's own stops in
# it) 0.94 to 1.45 ms: a figure of 1.8 ms above the floor under load is the
# fsyncs' swing, the program's own work before the rename having stayed put.
# That swing was mostly the bench's own. It looked at the pane for "Saved
# to" in a loop (a tmux, a grep and a date a turn) from the moment the key
# was sent, on the same two CPUs, while the floor ran with the bench
# waiting on it. Recorded with perf (ext4's fsync and the block requests of
# both, 2026-12-19, 16 toggles), the two fsyncs sent the disk the same four
# requests, which took it 0.3 to 0.6 ms for either, but the program's came
# back 1.4 to 5 ms after it began and the floor's 0.5 to 0.9: between the
# requests, and after the last one, its thread waited for those processes
# to give up the CPU. The bench now starts a pause of 50 ms, sends the key
# and waits for the pause before it looks. Two more differences of the two
# sides were the bench's: the floor's clock ran until its rename had
# returned while the program's stamp is the rename's call, though the two
# renames take the same time (perf, six runs of 31 to 41 toggles: medians
# of 0.24 to 0.83 ms the program's, 0.24 to 0.79 the floor's), so the
# floor's clock now stops as it calls the rename; and strace stopped the
# program on each read, its read of config.toml among them, inside the
# stretch timed: from the key's read to that of config.toml took 0.25 ms
# under strace against 0.16 ms with perf recording instead (four runs each),
# so the key is now stamped as the wait that finds it returns, and only the
# rename's call stops the program after it. Of the program's own work
# (perf, no strace), the key's routing to the row took 0.15 ms before the
# file is read, and config.toml read, edited, read back and checked 0.36 ms;
# 0.23 ms once comments are passed over eight bytes at a time and the
# built-in themes and the default keys are made once. Interleaved, 41
# toggles a run (load average 4 to 9, the disk busy with others' work),
# the toggle above its floor: 1.32 and 1.16 ms with the former bench and
# program, 0.44 and -0.17 ms now; with this bench, the program before those
# changes gave 0.66, 0.69 and 0.79 ms, after them 0.75, 0.55 and 0.29
# (the pause then a timed read of bash's, which sh does not have). At
# 9 toggles a busy disk still swung it by a millisecond either way: 0.55,
# 2.13 and 1.46 ms in three tables, taken as the toggles' median less the
# floors'. Each round's toggle less the same round's floor, the median of
# those: 0.38, 0.54 and 0.57 ms in three runs on a quiet moment (the
# medians apart gave 0.20, 0.60 and 0.57 in the same runs).
#
# Builds the release program first (unless QUENDRAL names a build);
# installs mc, tmux and strace from Debian when missing.
set -eu

runs=${1:-9}
moves=${2:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

sh "$here/scripts/install-deps.sh" mc tmux strace

if [ -z "${QUENDRAL:-}" ]; then
  make -C "$here" --no-print-directory build
  QUENDRAL="$here/build/release/app/quendral"
fi
case $QUENDRAL in /*) quendral=$QUENDRAL ;; *) quendral="$PWD/$QUENDRAL" ;; esac

. "$here/bench/private_tmux.sh"
private_tmux settings
mkdir -p "$scratch/files" "$scratch/config/quendral"
for i in $(seq 1 50); do : >"$scratch/files/file-$i.txt"; done
# The search helper the program starts names only the bench's files: left
# to its default it would walk the whole machine beside every figure.
helper_roots="[search]
text = false
name_roots = [\"$scratch/files\"]"
printf '%s\n' "$helper_roots" >"$scratch/config/quendral/config.toml"
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"

now_ns() { date +%s%N; }
shows() { tmux -L "$sock" capture-pane -p -t "bench:$1" 2>/dev/null | grep -qF -- "$2"; }
# wait_for WINDOW TEXT: at most 20 s.
wait_for() {
  local deadline=$(($(now_ns) + 20000000000))
  until shows "$1" "$2"; do
    [ "$(now_ns)" -lt "$deadline" ] || { echo "never showed: $2" >&2; exit 1; }
  done
}
wait_gone() {
  local deadline=$(($(now_ns) + 20000000000))
  while shows "$1" "$2"; do
    [ "$(now_ns)" -lt "$deadline" ] || { echo "never went: $2" >&2; exit 1; }
  done
}
pane_pid() { tmux -L "$sock" display -p -t "bench:$1" '#{pane_pid}'; }
# end_traced WINDOW: closes a window whose program runs under strace, which
# ends with it and has then written all it stamped (at most 5 s).
end_traced() {
  local tracer
  tracer=$(pane_pid "$1")
  tmux -L "$sock" kill-window -t "bench:$1"
  ended "$tracer" 5
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$1/stat"; }

tmux -L "$sock" new-window -d -t bench -n quendral -c "$scratch/home" "exec env $envs $quendral $scratch/files"
tmux -L "$sock" new-window -d -t bench -n mc -c "$scratch/home" "exec env $envs mc $scratch/files"
wait_for quendral file-1.txt
wait_for mc file-1.txt

# open_quendral / open_mc: one opening, in milliseconds; closed again after.
open_quendral() {
  local t0 t1
  t0=$(now_ns)
  tmux -L "$sock" send-keys -t bench:quendral F12
  wait_for quendral "Finding files"
  t1=$(now_ns)
  tmux -L "$sock" send-keys -t bench:quendral Escape
  wait_gone quendral "Finding files"
  echo $(((t1 - t0) / 1000)) >>"$scratch/open.quendral"
}
open_mc() {
  local t0 t1
  t0=$(now_ns)
  tmux -L "$sock" send-keys -t bench:mc F9 Down
  wait_for mc "Listing format"
  t1=$(now_ns)
  tmux -L "$sock" send-keys -t bench:mc F10
  wait_gone mc "Listing format"
  echo $(((t1 - t0) / 1000)) >>"$scratch/open.mc"
}
for round in $(seq 1 "$runs"); do
  if [ $((round % 2)) = 1 ]; then open_quendral; open_mc; else open_mc; open_quendral; fi
done

# F12 in the program itself: a window of its own under strace, opened and
# closed as often; the stamps are read once strace has ended with it.
tmux -L "$sock" new-window -d -t bench -n keys -c "$scratch/home" \
  "exec env $envs strace --seccomp-bpf -f -qq -ttt -e trace=read,write -o $scratch/keys $quendral $scratch/files"
wait_for keys file-1.txt
for round in $(seq 1 "$runs"); do
  tmux -L "$sock" send-keys -t bench:keys F12
  wait_for keys "Finding files"
  tmux -L "$sock" send-keys -t bench:keys Escape
  wait_gone keys "Finding files"
done
end_traced keys
# Microseconds from each read of F12 to the next write of a frame, both by
# the thread that reads the keys and draws (the program's first, whose id
# begins the file), unless another key came between; the frames are written whole, in one write each, which
# another thread's call may cut in two lines ("<unfinished ...>", then
# "<... write resumed>) = N").
awk 'NR == 1 { main = $1 } $1 != main { next }
  / read\(0, "\\33\[24~"/ { t0 = $2; next }
  / read\(0, / { t0 = 0; next }
  / write\(1, .*<unfinished/ { started = $2; next }
  / write\(1, / { started = $2 }
  /<\.\.\. write resumed>/ && !started { next }
  started && t0 && $NF > 1000 { printf "%d\n", (started - t0) * 1000000; t0 = 0 }
  { started = 0 }' "$scratch/keys" >"$scratch/open.keys"

# The frames: the cursor down and up the Finding files area.
tmux -L "$sock" send-keys -t bench:quendral F12
wait_for quendral "Finding files"
tmux -L "$sock" send-keys -t bench:quendral Tab
wait_for quendral "How much Find does"
frames() {
  local window=$1 pid before after i key
  pid=$(pane_pid "$window")
  before=$(cpu_ticks "$pid")
  for i in $(seq 1 "$moves"); do
    key=Down
    [ $(((i / 10) % 2)) = 0 ] || key=Up
    tmux -L "$sock" send-keys -t "bench:$window" "$key"
  done
  # Every key drawn: no processor time for 0.3 s (at most a second).
  settled "$pid" 0.3 1
  after=$(cpu_ticks "$pid")
  # Clock ticks (1/100 s) per frame, as microseconds.
  echo $(((after - before) * 10000 / moves)) >>"$scratch/frame.$window"
}
for round in 1 2 3; do frames quendral; frames mc; done
tmux -L "$sock" send-keys -t bench:quendral Escape
wait_gone quendral "Finding files"

# What opening reads: strace follows the program from F12 to the screen.
pid=$(pane_pid quendral)
strace -f -qq -e trace=open,openat -p "$pid" -o "$scratch/opens" &
tracer=$!
# Until strace holds every thread of the program (at most 2 s).
traced() {
  local task
  for task in /proc/"$pid"/task/*; do
    awk '/^TracerPid:/ { exit $2 == 0 }' "$task/status" 2>/dev/null || return 1
  done
}
for _ in $(seq 1 200); do traced && break; sleep 0.01; done
tmux -L "$sock" send-keys -t bench:quendral F12
wait_for quendral "Finding files"
sleep 0.5
kill "$tracer" 2>/dev/null || true
wait "$tracer" 2>/dev/null || true
# state.json counts with the file its replacement is written to first (a
# hint's count saved behind the loop may land during the opening).
others=$(grep -o '"[^"]*"' "$scratch/opens" | tr -d '"' |
  grep -v -e '/config\.toml$' -e '/state\.json$' -e '/state\.json\.[0-9]*-[0-9]*\.tmp$' | sort -u || true)
other_count=$(printf '%s' "$others" | grep -c . || true)

# A saved toggle, key to file replaced, against the floor of the same write.
config="$scratch/config/quendral/config.toml"
# Notes of the user's up to 20 KiB (the last line passes it).
awk 'BEGIN { while (size < 20480) { line = sprintf("# %04d: a note the user keeps about the settings below, left as it is\n", ++i)
  printf "%s", line; size += length(line) } }' >"$config"
printf 'confirm_delete = true\n%s\n' "$helper_roots" >>"$config"
# The program starts under strace with a seccomp filter, so that only the
# calls stamped stop it: attached afterwards, strace would stop it on every
# call of the save, which the floor does not pay.
tmux -L "$sock" new-window -d -t bench -n save -c "$scratch/home" \
  "exec env $envs strace --seccomp-bpf -f -qq -ttt -T -e trace=poll,ppoll,rename,renameat,renameat2 -o $scratch/saves $quendral --settings=confirm_delete"
wait_for save "Ask before deleting"
# The program under strace settled: no processor time for 0.3 s (at most a
# second).
settled "$(cat "/proc/$(pane_pid save)/task/$(pane_pid save)/children" | cut -d' ' -f1)" 0.3 1
# The floor takes its turn beside each toggle, so that both meet the disk in
# the same state: an fsync's time swings widely on a busy machine, and one
# that comes soon after another often finds the journal just written and
# takes less. The floor goes after the toggle one round and before it the
# next.
cat >"$scratch/floor.py" <<'PY'
import os, sys, time
path = sys.argv[1]
data = open(path, 'rb').read()
floor = os.path.join(os.path.dirname(path), 'floor.toml')
t0 = time.perf_counter_ns()
tmp = floor + '.tmp'
fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
os.write(fd, data)
os.fsync(fd)
os.close(fd)
# The clock stops as the rename is called, where strace stamps the program's.
t1 = time.perf_counter_ns()
os.rename(tmp, floor)
print((t1 - t0) // 1000)
PY
: >"$scratch/save.floor"
for round in $(seq 1 "$runs"); do
  [ $((round % 2)) = 1 ] || python3 "$scratch/floor.py" "$config" >>"$scratch/save.floor"
  # The save goes on while nothing of the bench's runs beside it, as the
  # floor does: the pause is started before the key is sent and waited for
  # before the pane is looked at.
  sleep 0.05 &
  pause=$!
  tmux -L "$sock" send-keys -t bench:save Space
  wait "$pause"
  wait_for save "Saved to"
  [ $((round % 2)) = 0 ] || python3 "$scratch/floor.py" "$config" >>"$scratch/save.floor"
  tmux -L "$sock" send-keys -t bench:save x
  wait_gone save "Saved to"
done
end_traced save
# Microseconds from each return of the loop's wait with a key to read (the
# Space key, read at once) to the next rename onto config.toml. A line is
# stamped as the call starts and ends with its time (-T); a wait that
# another thread's call cut in two ends on its "<... resumed>" line, stamped
# as it returned.
awk 'function took(s) { gsub(/[<>]/, "", s); return s }
  /poll\(\[\{fd=0, / && /<unfinished/ { waiting[$1] = 1; next }
  /<\.\.\. p?poll resumed>/ && ($1 in waiting) { delete waiting[$1]; if (/\{fd=0, revents=POLLIN/) t0 = $2; next }
  /poll\(\[\{fd=0, / && /\{fd=0, revents=POLLIN/ { t0 = $2 + took($NF); next }
  /rename.*config\.toml"/ && t0 { printf "%d\n", ($2 - t0) * 1000000; t0 = 0 }' \
  "$scratch/saves" >"$scratch/save.quendral"
save_ms=$(median "$scratch/save.quendral")
floor_ms=$(median "$scratch/save.floor")
# Above the floor: the median of each round's toggle less that round's
# floor, the two having met the disk in the same state (a difference of the
# two medians pairs a toggle of one round with the floor of another, and an
# fsync's swing between rounds is as large as the figure). Were a save's
# rename not found in the trace the rounds no longer pair, and the two
# medians are taken apart.
if [ "$(wc -l <"$scratch/save.quendral")" = "$(wc -l <"$scratch/save.floor")" ]; then
  above_ms=$(paste "$scratch/save.quendral" "$scratch/save.floor" | awk '{ print $1 - $2 }' | median -)
else
  above_ms=$((save_ms - floor_ms))
fi

echo "$runs openings each, $moves moves a frame figure, medians"
figure_header
figure "F12 to the drawn screen, key read to frame written" "$(median "$scratch/open.keys")" "" 1000 ms "at most" 30
figure "F12 to the screen as tmux shows it (mc's F9 menu)" "$(median "$scratch/open.quendral")" \
  "$(median "$scratch/open.mc")" 1000 ms none ""
figure "processor time of a frame (mc's panel move)" "$(median "$scratch/frame.quendral")" \
  "$(median "$scratch/frame.mc")" 1000 ms "at most" 1
figure "files opened on F12 but config.toml and state.json" "$other_count" "" 1 files "at most" 0
figure "a saved toggle, key to file replaced (the floor: write, fsync, rename)" "$save_ms" "$floor_ms" 1000 ms \
  "at most" 5
figure "the saved toggle above its floor" "$above_ms" "" 1000 ms "at most" 1
[ -z "$others" ] || { echo "opened on F12:"; echo "$others"; }
