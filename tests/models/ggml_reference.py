#!/usr/bin/env python3
"""Reference values for the tests of the quantized tensor formats, in numpy,
written from GGML's published block layouts. Every step is done on float32
arrays in the layouts' own order.

  ggml_reference.py dequant DIR TYPE...   DIR/TYPE.bin (blocks) to DIR/TYPE.out
                                          (float32), for each TYPE
  ggml_reference.py forward DIR            the logits (float32) of the last of
                                          the ids in DIR/ids (uint32) after a
                                          Qwen3 forward pass over DIR/model.gguf
  ggml_reference.py bpe DIR                the ids of each text of DIR/texts.json
                                          by DIR/tokenizer.json, to DIR/ids.json
"""
import sys

import numpy as np

F = np.float32


def f16(b, off):
    return b[:, off:off + 2].copy().view('<f2').astype(F)[:, 0][:, None]


def as_f(a):
    return a.astype(np.int32).astype(F)


def q4_0(b):
    d, qs = f16(b, 0), b[:, 2:18]
    return np.concatenate([as_f((qs & 15).astype(np.int32) - 8) * d, as_f((qs >> 4).astype(np.int32) - 8) * d], 1)


def q4_1(b):
    d, m, qs = f16(b, 0), f16(b, 2), b[:, 4:20]
    return np.concatenate([as_f(qs & 15) * d + m, as_f(qs >> 4) * d + m], 1)


def q5(b, with_min):
    d = f16(b, 0)
    at = 4 if with_min else 2
    qh = b[:, at:at + 4].copy().view('<u4').astype(np.int64)
    qs = b[:, at + 4:at + 20].astype(np.int64)
    j = np.arange(16)
    xh0 = ((qh >> j) << 4) & 0x10
    xh1 = (qh >> (j + 12)) & 0x10
    x0, x1 = (qs & 15) | xh0, (qs >> 4) | xh1
    if with_min:
        m = f16(b, 2)
        return np.concatenate([as_f(x0) * d + m, as_f(x1) * d + m], 1)
    return np.concatenate([as_f(x0 - 16) * d, as_f(x1 - 16) * d], 1)


def q8(b, head):
    return as_f(b[:, head:head + 32].view(np.int8)) * f16(b, 0)


def q2_k(b):
    scales, q = b[:, 0:16].astype(np.int32), b[:, 16:80].astype(np.int32)
    d, dmin = f16(b, 80), f16(b, 82)
    out, i = [], 0
    for n in range(2):
        qq = q[:, 32 * n:32 * n + 32]
        for shift in (0, 2, 4, 6):
            for half in range(2):
                sc = scales[:, i:i + 1]
                i += 1
                dl, ml = d * as_f(sc & 15), dmin * as_f(sc >> 4)
                out.append(dl * as_f((qq[:, 16 * half:16 * half + 16] >> shift) & 3) - ml)
    return np.concatenate(out, 1)


def q3_k(b):
    hm, q = b[:, 0:32].astype(np.int32), b[:, 32:96].astype(np.int32)
    aux = b[:, 96:108].copy().view('<u4').astype(np.uint32)
    k1, k2 = np.uint32(0x03030303), np.uint32(0x0f0f0f0f)
    a0, a1, tmp = aux[:, 0], aux[:, 1], aux[:, 2]
    packed = np.stack([
        (a0 & k2) | (((tmp >> 0) & k1) << 4),
        (a1 & k2) | (((tmp >> 2) & k1) << 4),
        ((a0 >> 4) & k2) | (((tmp >> 4) & k1) << 4),
        ((a1 >> 4) & k2) | (((tmp >> 6) & k1) << 4),
    ], 1).astype('<u4')
    scales = packed.copy().view(np.int8).astype(np.int32)
    d = f16(b, 108)
    out, i, m = [], 0, 1
    for n in range(2):
        qq = q[:, 32 * n:32 * n + 32]
        for shift in (0, 2, 4, 6):
            for half in range(2):
                dl = d * as_f(scales[:, i:i + 1] - 32)
                i += 1
                part = slice(16 * half, 16 * half + 16)
                low = (qq[:, part] >> shift) & 3
                high = np.where(hm[:, part] & m, 0, 4)
                out.append(dl * as_f(low - high))
            m <<= 1
    return np.concatenate(out, 1)


def scale_min_k4(j, q):
    if j < 4:
        return q[:, j:j + 1] & 63, q[:, j + 4:j + 5] & 63
    return ((q[:, j + 4:j + 5] & 15) | ((q[:, j - 4:j - 3] >> 6) << 4),
            (q[:, j + 4:j + 5] >> 4) | ((q[:, j:j + 1] >> 6) << 4))


def q45_k(b, five):
    d, dmin = f16(b, 0), f16(b, 2)
    scales = b[:, 4:16].astype(np.int32)
    qh = b[:, 16:48].astype(np.int32)
    ql = b[:, 48:176].astype(np.int32) if five else b[:, 16:144].astype(np.int32)
    out = []
    for step in range(4):
        sc, m = scale_min_k4(2 * step, scales)
        d1, m1 = d * as_f(sc), dmin * as_f(m)
        sc, m = scale_min_k4(2 * step + 1, scales)
        d2, m2 = d * as_f(sc), dmin * as_f(m)
        qq = ql[:, 32 * step:32 * step + 32]
        lo, hi = qq & 15, qq >> 4
        if five:
            lo = lo + np.where(qh & (1 << (2 * step)), 16, 0)
            hi = hi + np.where(qh & (2 << (2 * step)), 16, 0)
        out.append(d1 * as_f(lo) - m1)
        out.append(d2 * as_f(hi) - m2)
    return np.concatenate(out, 1)


def q6_k(b):
    ql, qh = b[:, 0:128].astype(np.int32), b[:, 128:192].astype(np.int32)
    sc = as_f(b[:, 192:208].view(np.int8))
    d = f16(b, 208)
    y = np.zeros((b.shape[0], 256), F)
    for n in range(2):
        l_ = ql[:, 64 * n:64 * n + 64]
        h_ = qh[:, 32 * n:32 * n + 32]
        s_ = sc[:, 8 * n:8 * n + 8]
        for l in range(32):
            i = l // 16
            q1 = ((l_[:, l] & 15) | (((h_[:, l] >> 0) & 3) << 4)) - 32
            q2 = ((l_[:, l + 32] & 15) | (((h_[:, l] >> 2) & 3) << 4)) - 32
            q3 = ((l_[:, l] >> 4) | (((h_[:, l] >> 4) & 3) << 4)) - 32
            q4 = ((l_[:, l + 32] >> 4) | (((h_[:, l] >> 6) & 3) << 4)) - 32
            base = 128 * n
            y[:, base + l] = d[:, 0] * s_[:, i] * as_f(q1)
            y[:, base + l + 32] = d[:, 0] * s_[:, i + 2] * as_f(q2)
            y[:, base + l + 64] = d[:, 0] * s_[:, i + 4] * as_f(q3)
            y[:, base + l + 96] = d[:, 0] * s_[:, i + 6] * as_f(q4)
    return y


def q8_k(b):
    d = b[:, 0:4].copy().view('<f4').astype(F)
    return d * as_f(b[:, 4:260].view(np.int8))


TYPES = {
    'F32': (4, lambda b: b.copy().view('<f4').astype(F)),
    'F16': (2, lambda b: b.copy().view('<f2').astype(F)),
    'BF16': (2, lambda b: (b.copy().view('<u2').astype(np.uint32) << 16).view(F)),
    'Q4_0': (18, q4_0), 'Q4_1': (20, q4_1),
    'Q5_0': (22, lambda b: q5(b, False)), 'Q5_1': (24, lambda b: q5(b, True)),
    'Q8_0': (34, lambda b: q8(b, 2)), 'Q8_1': (36, lambda b: q8(b, 4)),
    'Q2_K': (84, q2_k), 'Q3_K': (110, q3_k), 'Q4_K': (144, lambda b: q45_k(b, False)),
    'Q5_K': (176, lambda b: q45_k(b, True)), 'Q6_K': (210, q6_k), 'Q8_K': (292, q8_k),
}


def dequant(kind, source, target):
    size, fn = TYPES[kind]
    raw = np.fromfile(source, dtype=np.uint8).reshape(-1, size)
    np.ascontiguousarray(fn(raw), dtype='<f4').tofile(target)


GGML_TYPES = {0: 'F32', 1: 'F16', 2: 'Q4_0', 3: 'Q4_1', 6: 'Q5_0', 7: 'Q5_1', 8: 'Q8_0', 9: 'Q8_1',
              10: 'Q2_K', 11: 'Q3_K', 12: 'Q4_K', 13: 'Q5_K', 14: 'Q6_K', 15: 'Q8_K', 30: 'BF16'}
BLOCK = {'F32': 1, 'F16': 1, 'BF16': 1, 'Q4_0': 32, 'Q4_1': 32, 'Q5_0': 32, 'Q5_1': 32, 'Q8_0': 32, 'Q8_1': 32}


def read_gguf(path):
    """A GGUF file of version 3: its metadata and its tensors as float64."""
    raw = open(path, 'rb').read()
    at = 0

    def take(fmt):
        nonlocal at
        value = np.frombuffer(raw, dtype=fmt, count=1, offset=at)[0]
        at += np.dtype(fmt).itemsize
        return value

    def text():
        nonlocal at
        n = int(take('<u8'))
        at += n
        return raw[at - n:at].decode()

    scalar = {0: '<u1', 1: '<i1', 2: '<u2', 3: '<i2', 4: '<u4', 5: '<i4', 6: '<f4', 7: '<u1', 10: '<u8', 11: '<i8',
              12: '<f8'}

    def value(kind):
        if kind == 8:
            return text()
        if kind == 9:
            element, n = int(take('<u4')), int(take('<u8'))
            return [value(element) for _ in range(n)]
        return take(scalar[kind])

    assert raw[:4] == b'GGUF'
    at = 4
    take('<u4')
    tensors, entries = int(take('<u8')), int(take('<u8'))
    meta = {}
    for _ in range(entries):
        key = text()
        meta[key] = value(int(take('<u4')))
    table = []
    for _ in range(tensors):
        name = text()
        dims = [int(take('<u8')) for _ in range(int(take('<u4')))][::-1]
        table.append((name, dims, GGML_TYPES[int(take('<u4'))], int(take('<u8'))))
    alignment = int(meta.get('general.alignment', 32))
    base = (at + alignment - 1) // alignment * alignment
    weights = {}
    for name, dims, kind, offset in table:
        count = int(np.prod(dims))
        size, fn = TYPES[kind]
        per_block = BLOCK.get(kind, 256)
        blocks = np.frombuffer(raw, np.uint8, count // per_block * size, base + offset).reshape(-1, size)
        weights[name] = fn(blocks).astype(np.float64).reshape(dims)
    return meta, weights


def rms_norm(x, w, eps):
    return x / np.sqrt(np.mean(x * x, axis=-1, keepdims=True) + eps) * w


def rope(x, positions, base):
    half = x.shape[-1] // 2
    freq = base ** (-2.0 * np.arange(half) / x.shape[-1])
    angle = positions[:, None] * freq[None, :]
    cos, sin = np.cos(angle)[:, None, :], np.sin(angle)[:, None, :]
    a, b = x[..., :half], x[..., half:]
    return np.concatenate([a * cos - b * sin, a * sin + b * cos], -1)


def forward(folder):
    meta, w = read_gguf(f'{folder}/model.gguf')
    ids = np.fromfile(f'{folder}/ids', dtype='<u4')
    heads = int(meta['qwen3.attention.head_count'])
    kv_heads = int(meta['qwen3.attention.head_count_kv'])
    hd = int(meta['qwen3.attention.key_length'])
    eps = float(meta['qwen3.attention.layer_norm_rms_epsilon'])
    base = float(meta['qwen3.rope.freq_base'])
    n = len(ids)
    positions = np.arange(n, dtype=np.float64)
    x = w['token_embd.weight'][ids]
    mask = np.triu(np.full((n, n), -np.inf), 1)
    for b in range(int(meta['qwen3.block_count'])):
        p = lambda name: w[f'blk.{b}.{name}.weight']
        h = rms_norm(x, p('attn_norm'), eps)
        q = rope(rms_norm((h @ p('attn_q').T).reshape(n, heads, hd), p('attn_q_norm'), eps), positions, base)
        k = rope(rms_norm((h @ p('attn_k').T).reshape(n, kv_heads, hd), p('attn_k_norm'), eps), positions, base)
        v = (h @ p('attn_v').T).reshape(n, kv_heads, hd)
        out = np.zeros((n, heads, hd))
        for head in range(heads):
            kv = head // (heads // kv_heads)
            scores = q[:, head] @ k[:, kv].T / np.sqrt(hd) + mask
            scores = np.exp(scores - scores.max(-1, keepdims=True))
            out[:, head] = (scores / scores.sum(-1, keepdims=True)) @ v[:, kv]
        x = x + out.reshape(n, heads * hd) @ p('attn_output').T
        h = rms_norm(x, p('ffn_norm'), eps)
        g, u = h @ p('ffn_gate').T, h @ p('ffn_up').T
        x = x + (g / (1 + np.exp(-g)) * u) @ p('ffn_down').T
    out = w.get('output.weight', w['token_embd.weight'])
    logits = rms_norm(x[-1], w['output_norm.weight'], eps) @ out.T
    logits.astype('<f4').tofile(f'{folder}/logits')


def byte_spelling():
    printable = list(range(ord('!'), ord('~') + 1)) + list(range(0xA1, 0xAD)) + list(range(0xAE, 0x100))
    spelling, extra = {}, 0
    for b in range(256):
        if b in printable:
            spelling[b] = chr(b)
        else:
            spelling[b] = chr(256 + extra)
            extra += 1
    return spelling


def bpe(folder):
    import json
    import unicodedata

    import regex
    tok = json.load(open(f'{folder}/tokenizer.json', encoding='utf-8'))
    vocab = tok['model']['vocab']
    ranks = {}
    for i, m in enumerate(tok['model']['merges']):
        ranks.setdefault(tuple(m.split(' ')) if isinstance(m, str) else tuple(m), i)
    added = sorted(tok.get('added_tokens', []), key=lambda a: -len(a['content']))
    pre = tok['pre_tokenizer']
    split = [p for p in pre.get('pretokenizers', [pre]) if p['type'] == 'Split'][0]['pattern']['Regex']
    pattern = regex.compile(split)
    spelling = byte_spelling()

    def piece(text, out):
        parts = [spelling[b] for b in text.encode('utf-8')]
        while len(parts) > 1:
            pairs = [(ranks.get((a, b), None), i) for i, (a, b) in enumerate(zip(parts, parts[1:]))]
            pairs = [p for p in pairs if p[0] is not None]
            if not pairs:
                break
            rank, at = min(pairs)
            left, right = parts[at], parts[at + 1]
            merged, i = [], 0
            while i < len(parts):
                if i + 1 < len(parts) and parts[i] == left and parts[i + 1] == right:
                    merged.append(left + right)
                    i += 2
                else:
                    merged.append(parts[i])
                    i += 1
            parts = merged
        out.extend(vocab[p] for p in parts)

    def plain(text, out):
        text = unicodedata.normalize('NFC', text)
        gap = 0
        for m in pattern.finditer(text):
            if m.start() > gap:
                piece(text[gap:m.start()], out)
            if m.end() > m.start():
                piece(m.group(0), out)
            gap = m.end()
        if gap < len(text):
            piece(text[gap:], out)

    def encode(text):
        out, start, at = [], 0, 0
        while at < len(text):
            found = next((a for a in added if text.startswith(a['content'], at)), None)
            if found is None:
                at += 1
                continue
            if at > start:
                plain(text[start:at], out)
            out.append(found['id'])
            at += len(found['content'])
            start = at
        if start < len(text):
            plain(text[start:], out)
        return out

    texts = json.load(open(f'{folder}/texts.json', encoding='utf-8'))
    json.dump([encode(t) for t in texts], open(f'{folder}/ids.json', 'w'))


if __name__ == '__main__':
    np.seterr(all='ignore')
    if sys.argv[1] == 'dequant':
        for kind in sys.argv[3:]:
            dequant(kind, f'{sys.argv[2]}/{kind}.bin', f'{sys.argv[2]}/{kind}.out')
    elif sys.argv[1] == 'bpe':
        bpe(sys.argv[2])
    elif sys.argv[1] == 'forward':
        forward(sys.argv[2])
    else:
        sys.exit('unknown command ' + sys.argv[1])
