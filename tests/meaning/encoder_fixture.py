"""Writes a tiny BERT encoder with random weights (config.json and
model.safetensors, laid out as the published model's file is: the unused
pooler and the 64-bit position ids beside the 32-bit floats, 8-byte
tensors first, then by name) for the vocabulary of the tokenizer.json in the folder,
and the vectors a plain numpy forward pass gives for the token id lists on
standard input (one JSON list of lists): the mean of each text's hidden
states, made unit length. Written to reference.json."""

import json
import math
import os
import struct
import sys

import numpy as np

out = sys.argv[1]
id_lists = json.load(sys.stdin)
with open(os.path.join(out, "tokenizer.json"), encoding="utf-8") as f:
    vocab = len(json.load(f)["model"]["vocab"])

H, HEADS, LAYERS, INNER, POSITIONS = 32, 4, 2, 64, 64
config = {"architectures": ["BertModel"], "model_type": "bert", "vocab_size": vocab, "hidden_size": H,
          "num_hidden_layers": LAYERS, "num_attention_heads": HEADS, "intermediate_size": INNER,
          "hidden_act": "gelu", "hidden_dropout_prob": 0.1, "max_position_embeddings": POSITIONS,
          "type_vocab_size": 2, "initializer_range": 0.02, "layer_norm_eps": 1e-12, "pad_token_id": 1}
with open(os.path.join(out, "config.json"), "w") as f:
    json.dump(config, f)

rng = np.random.default_rng(7)
tensors = {}
def put(name, *shape, scale=0.3, offset=0.0):
    tensors[name] = (rng.standard_normal(shape) * scale + offset).astype(np.float32)
put("embeddings.word_embeddings.weight", vocab, H)
put("embeddings.position_embeddings.weight", POSITIONS, H)
put("embeddings.token_type_embeddings.weight", 2, H)
put("embeddings.LayerNorm.weight", H, scale=0.1, offset=1.0)
put("embeddings.LayerNorm.bias", H, scale=0.1)
for i in range(LAYERS):
    p = "encoder.layer.%d." % i
    for name in ("attention.self.query", "attention.self.key", "attention.self.value", "attention.output.dense"):
        put(p + name + ".weight", H, H)
        put(p + name + ".bias", H, scale=0.1)
    put(p + "intermediate.dense.weight", INNER, H)
    put(p + "intermediate.dense.bias", INNER, scale=0.1)
    put(p + "output.dense.weight", H, INNER)
    put(p + "output.dense.bias", H, scale=0.1)
    for name in ("attention.output.LayerNorm", "output.LayerNorm"):
        put(p + name + ".weight", H, scale=0.1, offset=1.0)
        put(p + name + ".bias", H, scale=0.1)

put("pooler.dense.weight", H, H)
put("pooler.dense.bias", H, scale=0.1)
tensors["embeddings.position_ids"] = np.arange(POSITIONS, dtype=np.int64).reshape(1, POSITIONS)

header = {"__metadata__": {"format": "pt"}}
blob = b""
DTYPES = {np.dtype(np.float32): "F32", np.dtype(np.int64): "I64"}
for name, array in sorted(tensors.items(), key=lambda kv: (-kv[1].dtype.itemsize, kv[0])):
    data = array.tobytes()
    header[name] = {"dtype": DTYPES[array.dtype], "shape": list(array.shape),
                    "data_offsets": [len(blob), len(blob) + len(data)]}
    blob += data
text = json.dumps(header).encode()
text += b" " * ((8 - len(text) % 8) % 8)
with open(os.path.join(out, "model.safetensors"), "wb") as f:
    f.write(struct.pack("<Q", len(text)) + text + blob)

W = {k: v.astype(np.float64) for k, v in tensors.items()}
erf = np.vectorize(math.erf)

def norm(x, name):
    mean = x.mean(-1, keepdims=True)
    var = ((x - mean) ** 2).mean(-1, keepdims=True)
    return (x - mean) / np.sqrt(var + 1e-12) * W[name + ".weight"] + W[name + ".bias"]

def dense(x, name):
    return x @ W[name + ".weight"].T + W[name + ".bias"]

def forward(ids):
    ids = ids[:POSITIONS]
    x = W["embeddings.word_embeddings.weight"][ids] + W["embeddings.position_embeddings.weight"][:len(ids)] \
        + W["embeddings.token_type_embeddings.weight"][0]
    x = norm(x, "embeddings.LayerNorm")
    d = H // HEADS
    for i in range(LAYERS):
        p = "encoder.layer.%d." % i
        q, k, v = (dense(x, p + "attention.self." + n) for n in ("query", "key", "value"))
        ctx = np.zeros_like(x)
        for h in range(HEADS):
            s = q[:, h*d:(h+1)*d] @ k[:, h*d:(h+1)*d].T / math.sqrt(d)
            s = np.exp(s - s.max(-1, keepdims=True))
            s /= s.sum(-1, keepdims=True)
            ctx[:, h*d:(h+1)*d] = s @ v[:, h*d:(h+1)*d]
        a = norm(dense(ctx, p + "attention.output.dense") + x, p + "attention.output.LayerNorm")
        inner = dense(a, p + "intermediate.dense")
        inner = 0.5 * inner * (1 + erf(inner / math.sqrt(2)))
        x = norm(dense(inner, p + "output.dense") + a, p + "output.LayerNorm")
    pooled = x.mean(0)
    return (pooled / np.linalg.norm(pooled)).tolist()

with open(os.path.join(out, "reference.json"), "w") as f:
    json.dump([forward(ids) for ids in id_lists], f)
