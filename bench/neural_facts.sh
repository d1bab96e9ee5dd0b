#!/bin/sh
# The facts of neural-network model files, read from their structure alone:
# a 1 GB ONNX model whose weights lie in its initializers, next to the onnx
# package's onnx.load of it (one process each, in the same rounds), the warm
# facts call inside one process with the bytes it reads, and a 500 MB
# TensorFlow Lite model with its weights outside the FlatBuffers tables.
# The weights are holes: a read of them would show in the bytes read.
# Builds the release driver first. Not run in CI.
#
#   sh bench/neural_facts.sh [--dir DIR] [--runs N]
#
# Goal: warm facts of the ONNX model within 20 ms reading at most 1 MiB of
# it; of the TensorFlow Lite model within 10 ms and at most 256 pages of
# 64 KiB.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j2 --target quendral_neural_facts_driver
driver="$here/build/bench/bench/quendral_neural_facts_driver"

scratch=$(mktemp -d "$dir/quendral-neural-facts-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# The ONNX model written field by field: 2,000 nodes, 16 initializers of
# 64 MiB whose raw data are holes. The TensorFlow Lite model through the
# FlatBuffers builder: 1,000 operators and one buffer of 500 MB stored
# after the tables, also a hole. Written once and kept in the bench cache
# (bench/cached.sh): only read here.
write_models() {
  mkdir -p "$1" && /usr/bin/python3 - "$1" <<'PY'
import sys
import flatbuffers
out = sys.argv[1]
def varint(v):
    b = bytearray()
    while v >= 0x80:
        b.append((v & 0x7F) | 0x80); v >>= 7
    b.append(v); return bytes(b)
def field(n, payload): return varint((n << 3) | 2) + varint(len(payload)) + payload
def number(n, v): return varint(n << 3) + varint(v)
nodes = b"".join(field(1, field(1, b"x") + field(2, b"y") + field(4, (b"Conv", b"Relu", b"Add")[i % 3]))
                 for i in range(2000))
dims = lambda name: number(1, 16 * 1024 * 1024) + number(2, 1) + field(8, name)
weights = 64 * 1024 * 1024
inputs = field(11, field(1, b"x") + field(2, field(1, number(1, 1) + field(2, field(1, number(1, 1)) + field(1, number(1, 3))))))
heads = []
for i in range(16):
    head = dims(b"w%d" % i)
    heads.append(head)
graph_len = len(nodes) + len(inputs) + sum(len(varint((5 << 3) | 2)) + len(varint(len(h) + len(varint((9 << 3) | 2)) + len(varint(weights)) + weights)) + len(h) + len(varint((9 << 3) | 2)) + len(varint(weights)) + weights for h in heads)
with open(out + "/model.onnx", "wb") as f:
    f.write(number(1, 8) + field(2, b"bench") + field(8, field(1, b"") + number(2, 17)))
    f.write(varint((7 << 3) | 2) + varint(graph_len))
    f.write(nodes + inputs)
    for h in heads:
        body = len(h) + len(varint((9 << 3) | 2)) + len(varint(weights)) + weights
        f.write(varint((5 << 3) | 2) + varint(body) + h + varint((9 << 3) | 2) + varint(weights))
        f.seek(weights, 1)
    f.truncate()

b = flatbuffers.Builder(1 << 20)
def vec_i32(values):
    b.StartVector(4, len(values), 4)
    for v in reversed(values): b.PrependInt32(v)
    return b.EndVector()
def vec_off(items):
    b.StartVector(4, len(items), 4)
    for v in reversed(items): b.PrependUOffsetTRelative(v)
    return b.EndVector()
def table(build, n):
    b.StartObject(n); build(); return b.EndObject()
codes = [table(lambda c=c: b.PrependInt32Slot(3, c, 0), 4) for c in (3, 9, 22)]
big = 500 * 1000 * 1000
buffers = [table(lambda: None, 3), table(lambda: (b.PrependUint64Slot(1, 1 << 20, 0), b.PrependUint64Slot(2, big, 0)), 3)]
tensors = []
for i in range(1000):
    shape = vec_i32([1, 224, 224, 3]) if i == 0 else vec_i32([big // 4000])
    tensors.append(table(lambda s=shape, i=i: (b.PrependUOffsetTRelativeSlot(0, s, 0), b.PrependUint32Slot(2, 1 if i else 0, 0)), 8))
ops = [table(lambda i=i: b.PrependUint32Slot(0, i % 3, 0), 1) for i in range(1000)]
tv, iv, ov, pv = vec_off(tensors), vec_i32([0]), vec_i32([1]), vec_off(ops)
graph = table(lambda: (b.PrependUOffsetTRelativeSlot(0, tv, 0), b.PrependUOffsetTRelativeSlot(1, iv, 0),
                       b.PrependUOffsetTRelativeSlot(2, ov, 0), b.PrependUOffsetTRelativeSlot(3, pv, 0)), 4)
cv, gv, bv = vec_off(codes), vec_off([graph]), vec_off(buffers)
model = table(lambda: (b.PrependUint32Slot(0, 3, 0), b.PrependUOffsetTRelativeSlot(1, cv, 0),
                       b.PrependUOffsetTRelativeSlot(2, gv, 0), b.PrependUOffsetTRelativeSlot(4, bv, 0)), 5)
b.Finish(model, file_identifier=b"TFL3")
with open(out + "/model.tflite", "wb") as f:
    f.write(b.Output())
    f.truncate(big)
PY
}
models=$(cached neural-facts-1gb write_models)
onnx="$models/model.onnx"
tflite="$models/model.tflite"
"$driver" "$onnx" 1 >/dev/null

take_turns "$runs" "$scratch/times" \
  facts "'$driver' '$onnx' 1" \
  onnx_load "/usr/bin/python3 -c \"import onnx, sys; onnx.load(sys.argv[1])\" '$onnx'"

set -- $("$driver" "$onnx" 20)
onnx_ms=$1 onnx_read=$2
set -- $("$driver" "$tflite" 20)
tflite_ms=$1 tflite_pages=$(( ($2 + 65535) / 65536 ))

figure_header
figure "ONNX facts of a 1 GB model, one process (onnx.load)" "$(median "$scratch/times.facts")" \
  "$(median "$scratch/times.onnx_load")" 1 ms ratio 1
figure "ONNX facts of a 1 GB model, warm" "$onnx_ms" "" 1 ms "at most" 20
figure "bytes one ONNX facts call reads" "$onnx_read" "" 1 B "at most" 1048576
figure "TensorFlow Lite facts of a 500 MB model, warm" "$tflite_ms" "" 1 ms "at most" 10
figure "64 KiB pages one TensorFlow Lite facts call reads" "$tflite_pages" "" 1 pages "at most" 256
