#!/bin/sh
# The properties of a folder of 100,000 files (the size row: bytes and files)
# next to `du -sb` on the same folder, in one hyperfine run; the properties
# are to take no longer than du. Then start-up with the update check on next
# to off: the check starts on its own thread after the first frame and opens
# libcurl there, so the time to the first frame must not differ. Not part of
# CI.
#
#   sh bench/properties.sh [extra hyperfine options]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
sh "$here/scripts/install-deps.sh" hyperfine tmux

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_properties_driver quendral
driver="$here/build/bench/bench/quendral_properties_driver"
quendral="$here/build/bench/app/quendral"
cache=${QUENDRAL_BENCH_CACHE:-$HOME/.cache/quendral-bench}
folder="$cache/props-100k"
if [ ! -f "$folder/.done" ]; then
  mkdir -p "$folder"
  i=0
  while [ $i -lt 100 ]; do
    mkdir -p "$folder/d$i"
    (cd "$folder/d$i" && seq 1 1000 | xargs touch)
    i=$((i + 1))
  done
  touch "$folder/.done"
fi

hyperfine --shell=none --warmup 3 --min-runs 20 "$@" \
  --command-name "properties (100,000 files)" "$driver $folder" \
  --command-name "du -sb" "du -sb $folder"

# Time to the first frame with the update check on and off: the check starts
# on its own thread once the first frame is out and opens libcurl there, so
# the two must not differ.
work=$(mktemp -d)
trap 'tmux -L qprops kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home/.config/quendral" "$work/shown"
touch "$work/shown/aaa-first-name"
first_frame() {
  printf 'check_updates = %s\n' "$1" > "$work/home/.config/quendral/config.toml"
  start=$(date +%s.%N)
  HOME="$work/home" tmux -L qprops new-session -d -x 120 -y 40 "$quendral $work/shown"
  # The first frame of a fresh home is the first-run guide's.
  until tmux -L qprops capture-pane -p 2>/dev/null | grep -q -e aaa-first-name -e 'Two panels'; do sleep 0.01; done
  end=$(date +%s.%N)
  tmux -L qprops kill-server
  echo "$end - $start" | bc
}
# The two settings take turns, so a busy moment of the machine falls on both.
off="" on=""
for run in 1 2 3 4 5 6 7 8 9; do
  off="$off $(first_frame false)"
  on="$on $(first_frame true)"
done
for setting in false true; do
  if [ $setting = false ]; then times=$off; else times=$on; fi
  median=$(printf '%s\n' $times | sort -n | sed -n 5p)
  echo "first frame with check_updates = $setting: ${median} s (median of 9)"
done
