"""The peer of the built-in meaning model's benchmark: the same forward
pass (BERT, post-norm layers, exact GELU, masked attention, mean pooling,
unit length) in numpy on 32-bit floats, over the same weights and token ids,
in chunks of 8 padded to their longest text after sorting by length, as the
engine does. OpenBLAS does the products (OPENBLAS_NUM_THREADS sets its
threads). Prints the milliseconds of the forward passes alone.

    python3 numpy_encoder.py MODEL_FOLDER IDS_JSON"""

import json
import math
import os
import struct
import sys
import time

import numpy as np

folder, ids_file = sys.argv[1], sys.argv[2]
with open(os.path.join(folder, "config.json")) as f:
    config = json.load(f)
with open(ids_file) as f:
    id_lists = json.load(f)
H, HEADS, LAYERS = config["hidden_size"], config["num_attention_heads"], config["num_hidden_layers"]
EPS = np.float32(config["layer_norm_eps"])

path = os.path.join(folder, "model.safetensors")
with open(path, "rb") as f:
    (length,) = struct.unpack("<Q", f.read(8))
    header = json.loads(f.read(length))
raw = np.memmap(path, dtype=np.uint8, mode="r", offset=8 + length)
W = {}
for name, entry in header.items():
    if name == "__metadata__" or entry["dtype"] != "F32":
        continue
    begin, end = entry["data_offsets"]
    W[name] = raw[begin:end].view(np.float32).reshape(entry["shape"])


def erf(x):
    # Abramowitz and Stegun 7.1.26, within 1.5e-7: numpy has no erf of its own.
    s = np.sign(x)
    a = np.abs(x)
    t = 1.0 / (1.0 + np.float32(0.3275911) * a)
    y = 1.0 - (((((np.float32(1.061405429) * t - np.float32(1.453152027)) * t) + np.float32(1.421413741)) * t
                - np.float32(0.284496736)) * t + np.float32(0.254829592)) * t * np.exp(-a * a)
    return s * y


def norm(x, name):
    mean = x.mean(-1, keepdims=True)
    var = ((x - mean) ** 2).mean(-1, keepdims=True)
    return (x - mean) / np.sqrt(var + EPS) * W[name + ".weight"] + W[name + ".bias"]


def dense(x, name):
    return x @ W[name + ".weight"].T + W[name + ".bias"]


def forward(chunk):
    n, L = len(chunk), max(len(ids) for ids in chunk)
    ids = np.zeros((n, L), dtype=np.int64)
    mask = np.zeros((n, L), dtype=np.float32)
    for i, row in enumerate(chunk):
        ids[i, :len(row)] = row
        mask[i, :len(row)] = 1
    x = W["embeddings.word_embeddings.weight"][ids] + W["embeddings.position_embeddings.weight"][:L] \
        + W["embeddings.token_type_embeddings.weight"][0]
    x = norm(x, "embeddings.LayerNorm").reshape(n * L, H)
    d = H // HEADS
    bias = np.where(mask == 0, np.float32(-3.4e38), np.float32(0))[:, None, None, :]
    for i in range(LAYERS):
        p = "encoder.layer.%d." % i
        q, k, v = (dense(x, p + "attention.self." + name).reshape(n, L, HEADS, d).transpose(0, 2, 1, 3)
                   for name in ("query", "key", "value"))
        s = q @ k.transpose(0, 1, 3, 2) / np.float32(math.sqrt(d)) + bias
        s = np.exp(s - s.max(-1, keepdims=True))
        s /= s.sum(-1, keepdims=True)
        ctx = (s @ v).transpose(0, 2, 1, 3).reshape(n * L, H)
        a = norm(dense(ctx, p + "attention.output.dense") + x, p + "attention.output.LayerNorm")
        inner = dense(a, p + "intermediate.dense")
        inner = np.float32(0.5) * inner * (np.float32(1) + erf(inner / np.float32(math.sqrt(2))))
        x = norm(dense(inner, p + "output.dense") + a, p + "output.LayerNorm")
    x = x.reshape(n, L, H)
    pooled = (x * mask[:, :, None]).sum(1) / mask.sum(1, keepdims=True)
    return pooled / np.linalg.norm(pooled, axis=1, keepdims=True)


ordered = sorted(id_lists, key=len)
forward(ordered[:1])  # the warm-up of one passage, as the benchmark's
start = time.perf_counter()
vectors = [forward(ordered[i:i + 8]) for i in range(0, len(ordered), 8)]
elapsed = time.perf_counter() - start
assert sum(len(v) for v in vectors) == len(id_lists)
print("%.3f" % (elapsed * 1000))
