#!/bin/sh
# The properties of a folder of 100,000 files (the size row: bytes and files)
# next to `du -sb` on the same folder, in the same rounds (one run of each
# in turn, medians); the properties are to take no longer than du. Then
# start-up with the update check on next to off: the check starts on its
# own thread after the first frame and opens libcurl there, so the time to
# the first frame must not differ (within 10 %, the medians). Not part of
# CI.
#
#   sh bench/properties.sh [--runs N] [--starts N] [--folders N]
#
# --runs     runs of each (default 20; of each start, 9)
# --starts   starts of each setting (default 9, or --runs given before it):
#            a start is some 10 ms, a few of them apart from one turn to
#            the next (with 5 of each, 1.11, 1.63 and 1.02 x in three runs
#            of one build; with 11, 0.93, 1.06 and 0.98 x)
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
    --starts) starts=$2; shift 2 ;;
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
# the two must not differ. Each start is a window of one tmux server, timed
# to the piece of its output that brings the first name (open_timed), and
# closed at once (before its deferred work, so no search helper starts); the
# settings take turns, who goes first changing every round.
mkdir -p "$work/home/.config/quendral" "$work/home/.local/share/quendral" "$work/shown"
printf '{"guide_seen": true}\n' >"$work/home/.local/share/quendral/state.json"
touch "$work/shown/aaa-first-name"
tmux -L "$sock" -f /dev/null new-session -d -s bench -x 120 -y 40 "sleep 100000"
envs="HOME=$work/home"
first_frame() {
  printf 'check_updates = %s\n' "$1" > "$work/home/.config/quendral/config.toml"
  ms=$(open_timed run "$work/home" aaa-first-name "$quendral $work/shown")
  close_window run
  echo "$ms" | awk '{ print $1 / 1000 }'
}
first_frame false >/dev/null
first_frame true >/dev/null
: >"$work/off"; : >"$work/on"
for run in $(seq 1 "$starts"); do
  if [ $((run % 2)) = 1 ]; then
    first_frame false >>"$work/off"; first_frame true >>"$work/on"
  else
    first_frame true >>"$work/on"; first_frame false >>"$work/off"
  fi
done
figure_header
figure "properties, $folders x 1,000 files (du -sb)" "$(median "$work/times.quendral")" "$(median "$work/times.du")" \
  1 ms ratio 1
figure "first frame, update check on (off)" "$(median "$work/on")" "$(median "$work/off")" 1 s ratio 1.1
