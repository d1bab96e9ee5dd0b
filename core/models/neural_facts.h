#pragma once
// What a neural-network model file is, read from its structure without
// loading or running it: the record every reader (ONNX, Core ML, Keras,
// TensorFlow Lite) fills, and the tally of the operators it uses.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/message.h"

namespace quendral {

// One input or output: its name and its type with its shape
// ("float32[1,3,224,224]", "image 224×224 RGB"), either possibly empty.
struct NeuralPort {
  std::string name;
  std::string description;
  bool operator==(const NeuralPort&) const = default;
};

struct OperatorCount {
  std::string name;
  std::uint64_t count = 0;
  bool operator==(const OperatorCount&) const = default;
};

// Uses of each operator name while a reader walks a model; at most
// kMaxOperatorNames distinct names are kept.
using OperatorTally = std::unordered_map<std::string, std::uint64_t>;
inline constexpr std::size_t kMaxOperatorNames = 4096;

struct NeuralFacts {
  Message format;                       // "ONNX", "Core ML" … or a catalog text
  std::optional<Message> format_detail; // "IR 9", "schema 3", a Keras version
  std::string maker;                    // producer, converter, description
  std::vector<std::string> opsets;      // "ai.onnx 17"
  std::optional<Message> kind;          // "Functional", "pipeline of 3 models"
  std::vector<NeuralPort> inputs;
  std::vector<NeuralPort> outputs;
  std::uint64_t inputs_total = 0;  // all of them, also those cut from the lists
  std::uint64_t outputs_total = 0;
  std::optional<std::uint64_t> nodes;
  std::optional<std::uint64_t> parameters;  // elements of the stored weights
  std::vector<OperatorCount> operators;     // most used first
};

// One more use of `name`; a new name past the cap is not counted.
void tally_operator(OperatorTally& tally, const std::string& name);

// The tally by count from high to low, equal counts by name.
std::vector<OperatorCount> sorted_operator_counts(const OperatorTally& tally);

}  // namespace quendral
