"""Writes a model folder of the pinned multilingual-e5-small's shapes and
file sizes with random weights, for bench/encoder.sh: config.json (655
bytes), tokenizer.json (a Unigram model trained on the benchmark's sample,
its vocabulary filled up to 250,037 pieces, 17,082,730 bytes) and
model.safetensors (the published file's tensors, their dtypes and order,
470,641,600 bytes).

    python3 pinned_shapes_model.py FOLDER"""

import json
import os
import struct
import sys

import numpy as np

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "meaning"))
from unigram_fixture import tokenizer_json, train_unigram  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
V, H, LAYERS, INNER, POSITIONS = 250037, 384, 12, 1536, 512

SAMPLE = ("The harbour master keeps a ledger of every boat that leaves before dawn, with the tide, the wind and the "
          "name of whoever signed for the fuel. When the catch comes back in the afternoon, each crate is weighed on "
          "the scale by the slipway and written down beside the boat it came from. At the end of the month the "
          "cooperative reads the ledger in the hall, and the money from the market is split by weight, by days at "
          "sea and by the repairs each crew paid for. The older members like to say that the book has never been "
          "wrong in forty years, and that nobody has found a better way to settle the shares.")


def padded(text, size, name):
    data = text.encode("utf-8")
    if len(data) > size:
        sys.exit("%s: %d bytes, more than %d" % (name, len(data), size))
    return data + b" " * (size - len(data))


config = {"architectures": ["BertModel"], "attention_probs_dropout_prob": 0.1, "hidden_act": "gelu",
          "hidden_dropout_prob": 0.1, "hidden_size": H, "initializer_range": 0.02, "intermediate_size": INNER,
          "layer_norm_eps": 1e-12, "max_position_embeddings": POSITIONS, "model_type": "bert",
          "num_attention_heads": 12, "num_hidden_layers": LAYERS, "pad_token_id": 0,
          "position_embedding_type": "absolute", "type_vocab_size": 2, "vocab_size": V}
with open(os.path.join(out, "config.json"), "wb") as f:
    f.write(padded(json.dumps(config, indent=2), 655, "config.json"))

prefix = os.path.join(out, "sample")
proto = train_unigram(["passage: Passage %d. %s" % (k, SAMPLE) for k in range(1, 65)], prefix, vocab_size=300)
for suffix in (".txt", ".model", ".vocab"):
    os.remove(prefix + suffix)
tokenizer = tokenizer_json(proto)
vocab = tokenizer["model"]["vocab"]
while len(vocab) < V:
    vocab.append(["\u2581q%dz" % len(vocab), -40.0])
with open(os.path.join(out, "tokenizer.json"), "wb") as f:
    f.write(padded(json.dumps(tokenizer, ensure_ascii=False), 17082730, "tokenizer.json"))

rng = np.random.default_rng(7)
shapes = {"embeddings.word_embeddings.weight": (V, H), "embeddings.position_embeddings.weight": (POSITIONS, H),
          "embeddings.token_type_embeddings.weight": (2, H), "embeddings.LayerNorm.weight": (H,),
          "embeddings.LayerNorm.bias": (H,), "pooler.dense.weight": (H, H), "pooler.dense.bias": (H,)}
for i in range(LAYERS):
    p = "encoder.layer.%d." % i
    for name in ("attention.self.query", "attention.self.key", "attention.self.value", "attention.output.dense"):
        shapes[p + name + ".weight"] = (H, H)
        shapes[p + name + ".bias"] = (H,)
    shapes[p + "intermediate.dense.weight"] = (INNER, H)
    shapes[p + "intermediate.dense.bias"] = (INNER,)
    shapes[p + "output.dense.weight"] = (H, INNER)
    shapes[p + "output.dense.bias"] = (H,)
    for name in ("attention.output.LayerNorm", "output.LayerNorm"):
        shapes[p + name + ".weight"] = (H,)
        shapes[p + name + ".bias"] = (H,)
header = {"__metadata__": {"format": "pt"}}
order = [("embeddings.position_ids", "I64", (1, POSITIONS))] + sorted(
    (name, "F32", shape) for name, shape in shapes.items())
offset = 0
for name, dtype, shape in order:
    size = int(np.prod(shape)) * (8 if dtype == "I64" else 4)
    header[name] = {"dtype": dtype, "shape": list(shape), "data_offsets": [offset, offset + size]}
    offset += size
text = json.dumps(header, separators=(",", ":")).encode()
text += b" " * ((8 - len(text) % 8) % 8)
path = os.path.join(out, "model.safetensors")
with open(path, "wb") as f:
    f.write(struct.pack("<Q", len(text)) + text)
    for name, dtype, shape in order:
        if dtype == "I64":
            f.write(np.arange(POSITIONS, dtype=np.int64).tobytes())
        elif name.endswith("LayerNorm.weight"):
            f.write((1.0 + 0.05 * rng.standard_normal(shape, dtype=np.float32)).tobytes())
        else:
            f.write((np.float32(0.05) * rng.standard_normal(shape, dtype=np.float32)).tobytes())
if os.path.getsize(path) != 470641600:
    sys.exit("model.safetensors: %d bytes, not the pinned 470,641,600" % os.path.getsize(path))
