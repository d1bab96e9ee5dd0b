#pragma once
// Neural-network model files described without running them: Keras (.keras
// archives, .h5 files), Core ML (.mlmodel files, .mlpackage folders),
// TensorFlow Lite (.tflite) and ONNX (.onnx). Which reader a path takes, the
// tidying of its record, and the lines Properties and F3 show.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/models/neural_facts.h"
#include "core/places/fact_row.h"

namespace quendral {

// Inputs and outputs kept per list; the totals count all of them.
inline constexpr std::size_t kNeuralPortsKept = 64;

// Whether the path names a model file of these kinds (by its extension and
// whether it is a folder).
bool is_neural_model(const std::filesystem::path& path);

// The facts, none when the path is no such model or does not read. Only
// regular files are opened, never waiting on a pipe or a device.
std::optional<NeuralFacts> read_neural_model_facts(const std::filesystem::path& path);

// Format, maker, operator sets, kind, inputs, outputs, nodes, parameters
// and the five most used operators.
std::vector<FactRow> neural_facts_lines(const NeuralFacts& facts);

// The first four ports, and how many more of `total` there are.
Message neural_port_list_text(const std::vector<NeuralPort>& ports, std::uint64_t total);

// "999", "1.2 k (1234)", "7.24 G (7241732096)".
std::string compact_count_text(std::uint64_t n);

}  // namespace quendral
