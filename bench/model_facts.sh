#!/bin/sh
# The facts of language-model files, read from their headers alone: a sparse
# 8 GB GGUF file with a 150,000-token vocabulary next to dd reading its
# header bytes (one process each, in the same rounds), the warm facts call
# inside one process, and an index of 40 shards with their headers. The
# bytes one call reads show that the weights are never touched. Builds the
# release driver first. Not run in CI.
#
#   sh bench/model_facts.sh [--dir DIR] [--runs N]
#
# Goal: warm facts of the GGUF file within 5 ms and the whole process within
# twice dd's; the 40 shards within 20 ms; no more bytes read than the header.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
runs=9
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j2 --target quendral_model_facts_driver
driver="$here/build/bench/bench/quendral_model_facts_driver"

scratch=$(mktemp -d "$dir/quendral-model-facts-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# The GGUF header as a converter writes it (vocabulary, scores, token
# types, 36 layers of tensors) and 8 GB of holes for the weights; the header
# size goes to header.size. Then 40 shards of 12 tensors each and their index.
# Written once and kept in the bench cache (bench/cached.sh): only read here.
write_models() {
  mkdir -p "$1" && python3 - "$1" <<'PY'
import json, os, struct, sys
out = sys.argv[1]
def text(s):
    b = s.encode(); return struct.pack("<Q", len(b)) + b
def kv(k, t, v): return text(k) + struct.pack("<I", t) + v
n = 150_000
meta = [kv("general.architecture", 8, text("qwen3")), kv("general.name", 8, text("Bench 8B")),
        kv("general.file_type", 4, struct.pack("<I", 15)),
        kv("qwen3.block_count", 4, struct.pack("<I", 36)), kv("qwen3.context_length", 4, struct.pack("<I", 40960)),
        kv("qwen3.embedding_length", 4, struct.pack("<I", 4096)),
        kv("qwen3.attention.head_count", 4, struct.pack("<I", 32)),
        kv("qwen3.attention.head_count_kv", 4, struct.pack("<I", 8)),
        kv("tokenizer.ggml.tokens", 9, struct.pack("<IQ", 8, n) + b"".join(text("tok%d" % i) for i in range(n))),
        kv("tokenizer.ggml.scores", 9, struct.pack("<IQ", 6, n) + bytes(4 * n)),
        kv("tokenizer.ggml.token_type", 9, struct.pack("<IQ", 5, n) + bytes(4 * n)),
        kv("tokenizer.chat_template", 8, text("{% for m in messages %}{{ m.content }}{% endfor %}\n" * 20))]
tensors = []
for layer in range(36):
    for part in ("attn_q", "attn_k", "attn_v", "attn_output", "ffn_up", "ffn_down", "ffn_gate"):
        tensors.append(text("blk.%d.%s.weight" % (layer, part)) + struct.pack("<I", 2) + struct.pack("<QQ", 4096, 4096) +
                       struct.pack("<IQ", 12, 0))
head = b"GGUF" + struct.pack("<IQQ", 3, len(tensors), len(meta)) + b"".join(meta) + b"".join(tensors)
with open(out + "/model.gguf", "wb") as f:
    f.write(head)
    f.truncate(8 * 1000 ** 3)
open(out + "/header.size", "w").write(str(len(head)))
os.makedirs(out + "/shards")
weight_map = {}
for s in range(40):
    name = "model-%05d-of-00040.safetensors" % (s + 1)
    header, at = {}, 0
    for t in range(12):
        key = "model.layers.%d.mlp.part%d.weight" % (s, t)
        header[key] = {"dtype": "BF16", "shape": [4096, 4096], "data_offsets": [at, at + 2 * 4096 * 4096]}
        at += 2 * 4096 * 4096
        weight_map[key] = name
    body = json.dumps(header).encode()
    with open(out + "/shards/" + name, "wb") as f:
        f.write(struct.pack("<Q", len(body)) + body)
        f.truncate(8 + len(body) + at)
json.dump({"metadata": {"total_size": 40 * at}, "weight_map": weight_map},
          open(out + "/shards/model.safetensors.index.json", "w"))
PY
}
models=$(cached model-facts-8gb write_models)
gguf="$models/model.gguf"
header_size=$(cat "$models/header.size")
blocks=$(( (header_size + 65535) / 65536 ))
"$driver" "$gguf"
# Both read the header alone: it is what is warmed, not the 8 GB of holes.
dd if="$gguf" of=/dev/null bs=64K count="$blocks" status=none

take_turns "$runs" "$scratch/times" \
  facts "'$driver' '$gguf'" \
  dd "dd if='$gguf' of=/dev/null bs=64K count=$blocks status=none"

set -- $("$driver" "$gguf" 50)
warm_ms=$1 gguf_read=$2
set -- $("$driver" "$models/shards/model.safetensors.index.json" 20)
shards_ms=$1

figure_header
figure "GGUF facts, one process (dd of the header)" "$(median "$scratch/times.facts")" \
  "$(median "$scratch/times.dd")" 1 ms ratio 2
figure "GGUF facts, warm" "$warm_ms" "" 1 ms "at most" 5
figure "40 shards with their headers, warm" "$shards_ms" "" 1 ms "at most" 20
figure "bytes one GGUF facts call reads (its header)" "$gguf_read" "$header_size" 1 B ratio 1.1
