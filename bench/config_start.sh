#!/usr/bin/env bash
# Start time of the terminal program with a damaged config.toml beside the
# start with an empty one, in the same run: 1 MB and 10 MB of junk lines, a
# key nested a hundred thousand deep, a pipe and a link to /dev/zero in its
# place. Each start must draw (the mistakes dialog in front of the panels)
# or end with a clear message within a second. Each runs in a private tmux
# server (own HOME and XDG folders); the clock starts when the window opens
# and stops when the screen shows the panels or the dialog, or the message
# the start ended with. Not part of CI.
#
#   bash bench/config_start.sh [runs]      (default 5 runs each, median shown;
#                                           goal: at most 1 s each)
#
# Builds the release program first (unless QUENDRAL names a build); installs
# tmux and python3 from Debian when missing.
#
# Numbers (median of 5, 160x50 window, release build) on the 8-core
# development machine while other builds kept it busy (load about 20):
#
#   config.toml   start     what it showed
#   empty         0.056 s   panels
#   junk-1mb      0.099 s   dialog (the first mistakes one by one, then the
#                           rest left out as one)
#   junk-10mb     0.056 s   status 2: quendral: config: config.toml is larger
#                           than 4.0 MB: not read
#   deep          0.048 s   dialog (not valid TOML: keys nested too deeply)
#   pipe          0.062 s   status 2: quendral: config: config.toml is not a
#                           plain file: not read
#   zero          0.058 s   status 2: the same
#
# Before: the lenient read parsed the whole text again for every faulty
# line and the start read config.toml four times, so 400 KB of junk took
# 38 s to start; the deep key overflowed the stack, the pipe held the start
# for ever and /dev/zero was read until the memory ran out.
set -eu

runs=${1:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"
marker="0000-start-marker"

sh "$here/scripts/install-deps.sh" tmux python3

if [ -z "${QUENDRAL:-}" ]; then
  make -C "$here" --no-print-directory build
  QUENDRAL="$here/build/release/app/quendral"
fi
case $QUENDRAL in /*) quendral=$QUENDRAL ;; *) quendral="$PWD/$QUENDRAL" ;; esac

. "$here/bench/private_tmux.sh"
private_tmux config-start
scratch_helper "$quendral"
touch "$scratch/home/$marker"
mkdir -p "$scratch/config/quendral"
config="$scratch/config/quendral/config.toml"

# The damaged files, made once and kept in the bench cache (bench/cached.sh):
# junk lines of printable ASCII, none of them TOML, and one key of 100,000
# parts.
make_files() {
  mkdir -p "$1"
  python3 - "$1" <<'PY'
import os, random, sys
out = sys.argv[1]
rnd = random.Random(20)
chars = "abcdefghijklmnopqrstuvwxyz0123456789 !$%&()*+,-/:;<>?@^_|~]"
def junk(path, size):
    with open(path, "w") as f:
        written = 0
        while written < size:
            line = "".join(rnd.choice(chars) for _ in range(rnd.randint(8, 70))) + "\n"
            f.write(line)
            written += len(line)
junk(os.path.join(out, "junk-1mb.toml"), 1 << 20)
junk(os.path.join(out, "junk-10mb.toml"), 10 << 20)
with open(os.path.join(out, "deep.toml"), "w") as f:
    f.write(".".join(["a"] * 100000) + " = 1\n")
PY
}
files=$(cached config-start-files make_files)
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 160 -y 50 "sleep 100000"

now_ns() { date +%s%N; }

# place KIND: puts config.toml in place as KIND.
place() {
  rm -rf "$config"
  case $1 in
    empty) : >"$config" ;;
    pipe) mkfifo "$config" ;;
    zero) ln -s /dev/zero "$config" ;;
    *) cp "$files/$1.toml" "$config" ;;
  esac
}

# run_one: opens a window running the program, waits until it draws its
# panels or its dialog, or ends; prints "milliseconds what-it-showed".
run_one() {
  local t0 t1 screen shown=timeout
  t0=$(now_ns)
  # A start that ends says so on the screen: its message, then its status.
  tmux -L "$sock" new-window -d -t bench: -n run -c "$scratch/home" \
    "exec env $envs sh -c '$quendral; echo quendral-ended-\$?; exec sleep 100000'"
  for _ in $(seq 1 4000); do
    screen=$(tmux -L "$sock" capture-pane -p -t bench:run 2>/dev/null || true)
    if grep -qF "Mistakes in config.toml" <<<"$screen"; then shown=dialog; break; fi
    if grep -qF -- "$marker" <<<"$screen"; then shown=panels; break; fi
    if grep -qF "quendral-ended-" <<<"$screen"; then
      shown="status $(grep -o 'quendral-ended-[0-9]*' <<<"$screen" | cut -d- -f3):"
      shown="$shown $(grep -m1 -o 'quendral: .*' <<<"$screen" | sed "s|$scratch/config/quendral/||" | cut -c1-80)"
      break
    fi
  done
  t1=$(now_ns)
  tmux -L "$sock" kill-window -t bench:run
  echo "$(( (t1 - t0) / 1000000 )) $shown"
}

# measure KIND: the median start with config.toml as KIND, and what the
# median run showed.
measure() {
  local kind=$1 out median
  place "$kind"
  run_one >/dev/null
  out=$(for _ in $(seq 1 "$runs"); do run_one; done)
  median=$(median - 1 <<<"$out")
  shown=$(awk -v m="$median" '$1 == m { sub(/^[^ ]* /, ""); print; exit }' <<<"$out")
  echo "config.toml $kind: $shown" >&2
  figure "start, config.toml $kind (${shown%%:*})" "$median" "" 1000 s "at most" 1
}

figure_header
for kind in empty junk-1mb junk-10mb deep pipe zero; do measure "$kind"; done
