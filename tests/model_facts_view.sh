#!/bin/sh
# Alt+Enter on language-model files, as a person sees it: a GGUF file's
# quantisation, types and memory to load; a safetensors file whose header is
# too big to read; a PyTorch pickle named, never opened; and in an Ollama
# store the panel labels the hash-named blobs with their models, and a
# blob's properties begin with its model. The program runs in a private tmux
# server with its own HOME and XDG folders.
#   sh tests/model_facts_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=models
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch model-facts
cd "$scratch"
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
unset OLLAMA_MODELS HF_HUB_CACHE HF_HOME
. "$here/support/slow_passes.sh"

store="$scratch/home/.ollama/models"
python3 - "$scratch/files" "$store" <<'PY'
import json, os, struct, sys
d, store = sys.argv[1] + "/", sys.argv[2]

def text(s):
    b = s.encode()
    return struct.pack("<Q", len(b)) + b

def kv(key, kind, value):
    return text(key) + struct.pack("<I", kind) + value

meta = [kv("general.architecture", 8, text("qwen3")),
        kv("general.name", 8, text("Qwen3 Tiny")),
        kv("general.file_type", 5, struct.pack("<i", 15)),
        kv("qwen3.block_count", 4, struct.pack("<I", 36)),
        kv("qwen3.embedding_length", 4, struct.pack("<I", 4096)),
        kv("qwen3.attention.head_count", 4, struct.pack("<I", 32)),
        kv("qwen3.attention.head_count_kv", 4, struct.pack("<I", 8)),
        kv("qwen3.context_length", 4, struct.pack("<I", 40960))]
tensor = text("blk.0.attn_q.weight") + struct.pack("<I", 2) + struct.pack("<QQ", 4096, 4096) + struct.pack("<IQ", 12, 0)
gguf = b"GGUF" + struct.pack("<IQQ", 3, 1, len(meta)) + b"".join(meta) + tensor
open(d + "qwen3.gguf", "wb").write(gguf)

with open(d + "big.safetensors", "wb") as f:
    f.write(struct.pack("<Q", 17_000_000))
    f.truncate(1_000_000_000)
open(d + "x.pt", "wb").write(b"PK\x03\x04 never opened")

os.makedirs(store + "/blobs")
manifest = os.path.join(store, "manifests/registry.ollama.ai/library/llama3")
os.makedirs(manifest)
layers = [{"mediaType": "application/vnd.ollama.image.model", "digest": "sha256:aaaa1111"},
          {"mediaType": "application/vnd.ollama.image.license", "digest": "sha256:bbbb2222"}]
json.dump({"config": {"digest": "sha256:cccc3333"}, "layers": layers}, open(manifest + "/8b", "w"))
open(store + "/blobs/sha256-aaaa1111", "wb").write(gguf)
open(store + "/blobs/sha256-bbbb2222", "w").write("licence text\n")
open(store + "/blobs/sha256-cccc3333", "w").write("{}\n")
PY

shows() { screen | grep -qE -- "$1"; }
# Starts the program on a file and presses Alt+Enter on it.
properties() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t models >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s models -x 160 -y 45 "$program $1"
  wait_for "$(basename "$1")"
  sleep 0.3
  tmux -L "$sock" send-keys -t models M-Enter
}

properties "$scratch/files/qwen3.gguf"
wait_for "Quantisation +Q4_K_M"
wait_for "Types +Q4_K 9.0 MB"
wait_for "Memory to load +about 585 MB, with 4096 tokens of context"
properties "$scratch/files/big.safetensors"
wait_for "safetensors: header over 16 MB, not read"
properties "$scratch/files/x.pt"
wait_for "PyTorch pickle — not opened \(opening one can run code\)"

# The store's blobs under the names of their models.
properties "$store/blobs/sha256-aaaa1111"
wait_for "Model +llama3:8b"
wait_for "Format +GGUF v3"
model_line=$(screen | grep -nE "Model +llama3:8b" | head -1 | cut -d: -f1)
format_line=$(screen | grep -nE "Format +GGUF v3" | head -1 | cut -d: -f1)
if [ "$model_line" -ge "$format_line" ]; then
  echo "the blob's facts do not begin with its model" >&2
  screen >&2
  exit 1
fi
keys Escape
wait_for "llama3:8b \(sha256-aaaa1111\)"
wait_for "llama3:8b · licence \(sha256-bbbb2222\)"
fail_on_slow_passes
echo "Alt+Enter tells what a language-model file holds"
