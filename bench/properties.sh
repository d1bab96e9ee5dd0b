#!/bin/sh
# The properties of a folder of 100,000 files (the size row: bytes and files)
# next to `du -sb` on the same folder, in the same rounds (one run of each
# in turn, medians); the properties are to take no longer than du. Then
# start-up with the update check on next to off: the check starts on its
# own thread after the first frame and opens libcurl there, so the time to
# the first frame must not differ (within 10 %, the medians). Not part of
# CI.
#
#   sh bench/properties.sh [--runs N] [--folders N]
#
# --runs     runs of each (default 20; of each start, 9)
# --folders  folders of 1,000 files (default 100)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
runs=20
starts=9
folders=100
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; starts=$2; shift 2 ;;
    --folders) folders=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
sh "$here/scripts/install-deps.sh" tmux

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_properties_driver quendral
driver="$here/build/bench/bench/quendral_properties_driver"
quendral="$here/build/bench/app/quendral"
cache=${QUENDRAL_BENCH_CACHE:-$HOME/.cache/quendral-bench}
folder="$cache/props-100k"
[ "$folders" = 100 ] || folder="$cache/props-$folders-folders"
if [ ! -f "$folder/.done" ]; then
  mkdir -p "$folder"
  i=0
  while [ $i -lt "$folders" ]; do
    mkdir -p "$folder/d$i"
    (cd "$folder/d$i" && seq 1 1000 | xargs touch)
    i=$((i + 1))
  done
  touch "$folder/.done"
fi

work=$(mktemp -d)
sock="qprops-$$"
# The program starts a search helper of its own in a process group of its
# own: left running, it would index on beside the benches that follow.
. "$here/bench/private_tmux.sh"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; stop_processes_with "HOME=$work/home"; rm -rf "$work"' EXIT
take_turns 3 "$work/warm" quendral "$driver $folder" du "du -sb $folder"
take_turns "$runs" "$work/times" quendral "$driver $folder" du "du -sb $folder"

# Time to the first frame with the update check on and off: the check starts
# on its own thread once the first frame is out and opens libcurl there, so
# the two must not differ.
mkdir -p "$work/home/.config/quendral" "$work/shown"
touch "$work/shown/aaa-first-name"
# Each start has a tmux server of its own: one killed the start before may
# still be ending, and a client that reaches it is told "server exited
# unexpectedly".
starts_made=0
first_frame() {
  printf 'check_updates = %s\n' "$1" > "$work/home/.config/quendral/config.toml"
  starts_made=$((starts_made + 1))
  local server="$sock-$starts_made"
  start=$(date +%s.%N)
  HOME="$work/home" tmux -L "$server" new-session -d -x 120 -y 40 "$quendral $work/shown"
  # The first frame of a fresh home is the first-run guide's.
  until tmux -L "$server" capture-pane -p 2>/dev/null | grep -q -e aaa-first-name -e 'Two panels'; do sleep 0.01; done
  end=$(date +%s.%N)
  tmux -L "$server" kill-server
  echo "$end - $start" | bc
}
# The two settings take turns, so a busy moment of the machine falls on both.
: >"$work/off"; : >"$work/on"
for run in $(seq 1 "$starts"); do
  first_frame false >>"$work/off"
  first_frame true >>"$work/on"
done
figure_header
figure "properties, $folders x 1,000 files (du -sb)" "$(median "$work/times.quendral")" "$(median "$work/times.du")" \
  1 ms ratio 1
figure "first frame, update check on (off)" "$(median "$work/on")" "$(median "$work/off")" 1 s ratio 1.1
