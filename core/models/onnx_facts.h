#pragma once
// ONNX models (a ModelProto) read front to back through the wire stream:
// IR version, producer, operator sets, the graph's inputs and outputs with
// their element types and shapes, nodes, parameter elements and operator
// uses. Initializer payloads are skipped by position, never read.

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/neural_facts.h"

namespace quendral {

struct ProtoStream;

// None when the parts read are not a well-formed model.
std::optional<NeuralFacts> read_onnx_facts(ProtoStream& stream);

// "float32", "int64" … for an element type code; "?" past the table.
std::string onnx_element_type_name(std::uint64_t code);

}  // namespace quendral
