"""Trains a small Unigram model with sentencepiece and writes what the
tokenizer test compares against: tokenizer.json in the form the model hub
publishes for such a model (the precompiled character map, Metaspace, the
text framed by <s> and </s>) and expected.json with sentencepiece's own ids
for the texts given on standard input (one JSON list).

    python3 unigram_fixture.py FOLDER < TEXTS.json

Imported, it lends the training and that tokenizer.json to the benchmark's
model of the pinned shapes (bench/meaning/pinned_shapes_model.py)."""

import base64
import json
import os
import sys

import sentencepiece as spm
from sentencepiece import sentencepiece_model_pb2 as model_pb2


def train_unigram(lines, prefix, **options):
    """Trains a Unigram model on `lines` with <s>, <pad>, </s> and <unk> as
    ids 0 to 3; leaves PREFIX.txt (the corpus), PREFIX.model and
    PREFIX.vocab, and returns the model's proto."""
    corpus = prefix + ".txt"
    with open(corpus, "w", encoding="utf-8") as f:
        for line in lines:
            f.write(line + "\n")
    spm.SentencePieceTrainer.train(
        input=corpus, model_prefix=prefix, model_type="unigram", bos_id=0, pad_id=1, eos_id=2, unk_id=3,
        minloglevel=2, hard_vocab_limit=False, **options)
    proto = model_pb2.ModelProto()
    with open(prefix + ".model", "rb") as f:
        proto.ParseFromString(f.read())
    return proto


def tokenizer_json(proto):
    """The model as the hub's tokenizer.json describes it, as a dict: its
    vocabulary is tokenizer["model"]["vocab"], [piece, score] pairs."""
    vocab = []
    added = []
    for i, p in enumerate(proto.pieces):
        vocab.append([p.piece, p.score])
        if p.type in (model_pb2.ModelProto.SentencePiece.CONTROL, model_pb2.ModelProto.SentencePiece.UNKNOWN):
            added.append({"id": i, "content": p.piece, "single_word": False, "lstrip": False, "rstrip": False,
                          "normalized": False, "special": True})
    charsmap = base64.b64encode(proto.normalizer_spec.precompiled_charsmap).decode()
    return {
        "version": "1.0",
        "truncation": None,
        "padding": None,
        "added_tokens": added,
        "normalizer": {"type": "Sequence", "normalizers": [
            {"type": "Precompiled", "precompiled_charsmap": charsmap},
            {"type": "Replace", "pattern": {"Regex": " {2,}"}, "content": " "}]},
        "pre_tokenizer": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "post_processor": {"type": "TemplateProcessing",
                           "single": [{"SpecialToken": {"id": "<s>", "type_id": 0}},
                                      {"Sequence": {"id": "A", "type_id": 0}},
                                      {"SpecialToken": {"id": "</s>", "type_id": 0}}],
                           "pair": [],
                           "special_tokens": {"<s>": {"id": "<s>", "ids": [0], "tokens": ["<s>"]},
                                              "</s>": {"id": "</s>", "ids": [2], "tokens": ["</s>"]}}},
        "decoder": {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True},
        "model": {"type": "Unigram", "unk_id": 3, "vocab": vocab, "byte_fallback": False},
    }


CORPUS = [
    "The harbour master keeps a ledger of every boat that leaves before dawn.",
    "Der Hafenmeister führt ein Buch über jedes Boot, das vor der Dämmerung ausläuft.",
    "Le capitaine du port tient un registre de chaque bateau qui part avant l'aube.",
    "Начальник порта ведёт журнал каждой лодки, которая уходит до рассвета.",
    "Ο λιμενάρχης κρατά ημερολόγιο για κάθε βάρκα που φεύγει πριν την αυγή.",
    "港長は夜明け前に出港するすべての船の台帳をつけている。",
    "رئيس الميناء يحتفظ بسجل لكل قارب يغادر قبل الفجر.",
    "항만 관리자는 새벽 전에 떠나는 모든 배의 장부를 기록한다.",
    "ｆｕｌｌ ｗｉｄｔｈ ＡＢＣ １２３ and ﬁ ligatures, numbers 2024 and 3.14.",
]


def main():
    out = sys.argv[1]
    texts = json.load(sys.stdin)
    prefix = os.path.join(out, "tiny")
    proto = train_unigram(CORPUS * 40, prefix, vocab_size=400, character_coverage=0.9995)
    sp = spm.SentencePieceProcessor(model_file=prefix + ".model")
    with open(os.path.join(out, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tokenizer_json(proto), f, ensure_ascii=False)
    expected = [[sp.bos_id()] + sp.encode(t) + [sp.eos_id()] for t in texts]
    with open(os.path.join(out, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f)


if __name__ == "__main__":
    main()
