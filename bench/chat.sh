#!/bin/sh
# The built-in chat model on the processor. A Qwen3 of the 1.7B model's
# shapes in Q4_K and Q6_K (written by the driver, about 1.2 GB, tied output)
# generates tokens one at a time; its peer is one plain read of all its
# weight bytes (dd of the file, warm in the page cache), since each token
# reads every weight once. And the speed estimate's product (the Q4_K
# matrix of 6,144 × 2,048 times 8 rows) beside OpenBLAS's sgemm on the same
# shapes in 32-bit floats. Each round runs every command once, the order
# reversed every other round. Builds the release drivers first. Not run in CI.
#
#   sh bench/chat.sh [--dir DIR] [--rounds N] [--tokens N]
#
# Goal: a token within twice the read of the weights; the estimate's
# multiply-adds a second at least 0.3 times sgemm's (its time per
# multiply-add at most 1 / 0.3 times sgemm's).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
rounds=3
tokens=16
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --tokens) tokens=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

# OpenBLAS before the configure: without it the sgemm driver is left out of
# the bench build.
sh "$here/scripts/install-deps.sh" libopenblas-dev
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j2 --target quendral_chat_tokens_driver quendral_sgemm_driver
driver="$here/build/bench/bench/quendral_chat_tokens_driver"
sgemm="$here/build/bench/bench/quendral_sgemm_driver"

scratch=$(mktemp -d "$dir/quendral-chat-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# The model is written once and kept in the bench cache (bench/cached.sh),
# with the count of its weight bytes beside it.
write_model() {
  mkdir -p "$1" && "$driver" write "$1/model.gguf" >"$1/weight_bytes"
}
model=$(cached chat-qwen3-1.7b-shapes write_model)
gguf="$model/model.gguf"
weight_bytes=$(cat "$model/weight_bytes")
dd if="$gguf" of=/dev/null bs=1M status=none

# The drivers print their own figure; take_turns keeps the rounds.
take_turns "$rounds" "$scratch/times" \
  tokens "'$driver' tokens '$gguf' $tokens >>'$scratch/per_token'" \
  read "dd if='$gguf' of=/dev/null bs=1M status=none" \
  estimate "'$driver' estimate >>'$scratch/estimate'" \
  sgemm "'$sgemm' >>'$scratch/sgemm'"

figure_header
figure "a generated token (one read of $((weight_bytes / 1000000)) MB weights)" \
  "$(median "$scratch/per_token")" "$(median "$scratch/times.read")" 1 ms ratio 2
figure "estimate's Q4_K product per multiply-add (sgemm f32)" \
  "$(median "$scratch/estimate")" "$(median "$scratch/sgemm")" 0.001 ps ratio 3.33
