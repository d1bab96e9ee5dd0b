#!/usr/bin/python3
# Writes the small neural-network model files the model-facts tests read:
# ONNX models through the onnx package, Keras HDF5 files through h5py, a
# .keras archive through zipfile and TensorFlow Lite models through the
# flatbuffers builder. Run it from this folder after changing it:
#   /usr/bin/python3 make_fixtures.py
import json
import zipfile

import flatbuffers
import h5py
import numpy as np
import onnx
from onnx import TensorProto, helper


def onnx_models():
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, "height", None])
    w_input = helper.make_tensor_value_info("w", TensorProto.FLOAT, [64, 3, 3, 3])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, None)
    e = helper.make_tensor_value_info("e", TensorProto.FLOAT, None)
    e.type.tensor_type.shape.SetInParent()
    # Initializers are measured by their dimensions; the payloads stay unread.
    w = helper.make_tensor("w", TensorProto.FLOAT, [64, 3, 3, 3], np.zeros(1728, np.float32).tolist())
    z = helper.make_tensor("z", TensorProto.FLOAT, [64, 0], [])
    nodes = [
        helper.make_node("Conv", ["x", "w"], ["c"]),
        helper.make_node("FusedConv", ["c", "w"], ["f"], domain="com.microsoft"),
        helper.make_node("Relu", ["f"], ["r"]),
        helper.make_node("Relu", ["r"], ["r2"]),
        helper.make_node("Add", ["r2", "z"], ["y"], domain="ai.onnx"),
        helper.make_node("Identity", ["y"], ["e"]),
    ]
    graph = helper.make_graph(nodes, "net", [x, w_input], [y, e], [w, z])
    model = helper.make_model(graph, producer_name="pytorch", producer_version="2.1.0",
                              opset_imports=[helper.make_opsetid("", 17), helper.make_opsetid("com.microsoft", 1)])
    model.ir_version = 8
    onnx.save(model, "net.onnx")

    # Twenty operator sets and one scalar initializer.
    s = helper.make_tensor("s", TensorProto.FLOAT, [], [1.0])
    graph = helper.make_graph([helper.make_node("Identity", ["s"], ["o"])], "many",
                              [], [helper.make_tensor_value_info("o", TensorProto.FLOAT, [])], [s])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("d%d" % i, i) for i in range(20)])
    model.ir_version = 9
    onnx.save(model, "opsets.onnx")


def keras_models():
    functional = {
        "class_name": "Functional",
        "config": {
            "name": "net",
            "layers": [
                {"class_name": "InputLayer",
                 "config": {"name": "image", "batch_shape": [None, 224, 224, 3], "dtype": "float32"}},
                {"class_name": "InputLayer",
                 "config": {"name": "mask", "batch_shape": [None, 224, 224, 1],
                            "dtype": {"module": "keras", "class_name": "DTypePolicy",
                                      "config": {"name": "mixed_float16"}}}},
                {"class_name": "Conv2D", "config": {"name": "conv"}},
            ],
        },
    }
    with zipfile.ZipFile("net.keras", "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("config.json", json.dumps(functional))
        archive.writestr("metadata.json", json.dumps({"keras_version": "3.1.0", "date_saved": "2024-01-01"}))
        archive.writestr("model.weights.h5", b"\x89HDF\r\n\x1a\n" + bytes(64))
    built = {"class_name": "Sequential", "config": {"name": "s", "layers": [{"class_name": "Dense", "config": {}}]},
             "build_config": {"input_shape": [None, 10]}}
    with zipfile.ZipFile("built.keras", "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("config.json", json.dumps(built))

    sequential = {
        "class_name": "Sequential",
        "config": {
            "name": "mnist",
            "layers": [
                {"class_name": "Dense", "config": {"name": "dense", "batch_input_shape": [None, 784], "units": 64}},
                {"class_name": "Dense", "config": {"name": "dense_1", "batch_input_shape": [None, 64], "units": 10}},
            ],
        },
    }
    # Keras writes both attributes as fixed-length strings, which lie beside
    # their names in the file.
    with h5py.File("mnist.h5", "w") as f:
        f.attrs["keras_version"] = np.bytes_("2.15.0")
        f.attrs["backend"] = np.bytes_("tensorflow")
        f.attrs["model_config"] = np.bytes_(json.dumps(sequential))
        f.create_dataset("model_weights/dense/kernel", data=np.zeros((4, 4), np.float32))


# TensorFlow Lite: tables built field by field with the FlatBuffers builder.
def tflite_model(path, input_index):
    b = flatbuffers.Builder(1024)

    def string(text):
        return b.CreateString(text)

    def int_vector(values):
        b.StartVector(4, len(values), 4)
        for v in reversed(values):
            b.PrependInt32(v)
        return b.EndVector()

    def offsets(items):
        b.StartVector(4, len(items), 4)
        for item in reversed(items):
            b.PrependUOffsetTRelative(item)
        return b.EndVector()

    def operator_code(deprecated, builtin, custom=None):
        name = string(custom) if custom is not None else None
        b.StartObject(4)
        b.PrependInt8Slot(0, deprecated, 0)
        if name is not None:
            b.PrependUOffsetTRelativeSlot(1, name, 0)
        b.PrependInt32Slot(3, builtin, 0)
        return b.EndObject()

    def buffer(data):
        vec = None
        if data:
            b.StartVector(1, len(data), 1)
            for byte in reversed(data):
                b.PrependUint8(byte)
            vec = b.EndVector()
        b.StartObject(3)
        if vec is not None:
            b.PrependUOffsetTRelativeSlot(0, vec, 0)
        return b.EndObject()

    def tensor(name, shape, buffer_index, signature=None):
        n = string(name)
        s = int_vector(shape)
        sig = int_vector(signature) if signature is not None else None
        b.StartObject(8)
        b.PrependUOffsetTRelativeSlot(0, s, 0)
        b.PrependUint8Slot(1, 0, 0)
        b.PrependUint32Slot(2, buffer_index, 0)
        b.PrependUOffsetTRelativeSlot(3, n, 0)
        if sig is not None:
            b.PrependUOffsetTRelativeSlot(7, sig, 0)
        return b.EndObject()

    def operator(index):
        b.StartObject(1)
        b.PrependUint32Slot(0, index, 0)
        return b.EndObject()

    def subgraph(tensors, inputs, outputs, ops):
        t = offsets(tensors)
        i = int_vector(inputs)
        o = int_vector(outputs)
        p = offsets(ops)
        b.StartObject(4)
        b.PrependUOffsetTRelativeSlot(0, t, 0)
        b.PrependUOffsetTRelativeSlot(1, i, 0)
        b.PrependUOffsetTRelativeSlot(2, o, 0)
        b.PrependUOffsetTRelativeSlot(3, p, 0)
        return b.EndObject()

    codes = [operator_code(4, 0), operator_code(127, 150), operator_code(0, 250), operator_code(0, 32, "MyOp")]
    buffers = [buffer(b""), buffer(b"\0\0\0\0"), buffer(b"")]
    first = subgraph([tensor("input", [1, 224, 224, 3], 0, [-1, 224, 224, 3]),
                      tensor("weights", [64, 3, 3, 3], 1),
                      tensor("output", [1, 10], 2)],
                     [input_index], [2], [operator(i) for i in (0, 1, 2, 3, 7, 1)])
    second = subgraph([tensor("w2", [5, 5], 1)], [0], [0], [operator(0), operator(0)])
    code_vec = offsets(codes)
    graph_vec = offsets([first, second])
    buffer_vec = offsets(buffers)
    description = string("  TOCO Converted.  ")
    b.StartObject(5)
    b.PrependUint32Slot(0, 3, 0)
    b.PrependUOffsetTRelativeSlot(1, code_vec, 0)
    b.PrependUOffsetTRelativeSlot(2, graph_vec, 0)
    b.PrependUOffsetTRelativeSlot(3, description, 0)
    b.PrependUOffsetTRelativeSlot(4, buffer_vec, 0)
    model = b.EndObject()
    b.Finish(model, file_identifier=b"TFL3")
    with open(path, "wb") as out:
        out.write(b.Output())


onnx_models()
keras_models()
tflite_model("net.tflite", 0)
tflite_model("bad_input.tflite", 5)
