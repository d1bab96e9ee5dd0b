#!/bin/sh
# The built-in meaning model on the processor. A model folder of the pinned
# model's shapes and file sizes with random weights (written by
# bench/meaning/pinned_shapes_model.py, about 490 MB) is timed by
# run_meaning_benchmark (64 passages after a warm-up of one, on the
# engine's two threads) beside a numpy forward pass of the same weights and
# token ids in chunks of 8, OpenBLAS on two threads
# (OPENBLAS_NUM_THREADS=2). Each round runs both once, the order reversed
# every other round. Builds the release driver first. Not run in CI.
#
#   sh bench/encoder.sh [--dir DIR] [--rounds N] [--passages N]
#
# --passages  the first N of the 64 (default 64, the benchmark itself: the
#             program's own benchmark request; fewer are timed the same
#             way, one request after a warm-up of one, on both sides)
#
# Goal: passages a second at least numpy's (the passages' time at most
# numpy's).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
rounds=5
passages=64
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --passages) passages=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j2 --target quendral_encoder_driver
driver="$here/build/bench/bench/quendral_encoder_driver"

scratch=$(mktemp -d "$dir/quendral-encoder-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
home="$scratch/home"
model="$home/.cache/quendral/models/multilingual-e5-small-614241f6"
# The model folder is written once and kept in the bench cache
# (bench/cached.sh); each run links its files into place.
made=$(cached encoder-e5-small-shapes /usr/bin/python3 "$here/bench/meaning/pinned_shapes_model.py")
mkdir -p "$(dirname "$model")"
linked_copy "$made" "$model"
HOME="$home" XDG_CACHE_HOME="$home/.cache" "$driver" ids "$passages" >"$scratch/ids.json"
cat "$model/model.safetensors" >/dev/null

# Each prints the milliseconds of its passages; take_turns keeps the rounds.
take_turns "$rounds" "$scratch/times" \
  quendral "HOME='$home' XDG_CACHE_HOME='$home/.cache' '$driver' bench $passages >>'$scratch/quendral'" \
  numpy "OPENBLAS_NUM_THREADS=2 /usr/bin/python3 '$here/bench/meaning/numpy_encoder.py' '$model' '$scratch/ids.json' >>'$scratch/numpy'"

tokens=$(/usr/bin/python3 -c "import json,sys; print(sum(len(x) for x in json.load(open(sys.argv[1]))))" "$scratch/ids.json")
figure_header
figure "$passages passages ($tokens tokens), two threads" \
  "$(median "$scratch/quendral")" "$(median "$scratch/numpy")" 1 ms ratio 1
q=$(median "$scratch/quendral") p=$(median "$scratch/numpy")
figure "passages a second" \
  "$(awk -v t="$q" -v n="$passages" 'BEGIN { print n * 1000 / t }')" \
  "$(awk -v t="$p" -v n="$passages" 'BEGIN { print n * 1000 / t }')" 1 "/s" none 0
