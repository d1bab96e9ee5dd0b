#pragma once
// Core ML models read through the wire stream: format version, kind,
// inputs and outputs with their feature types, the converter that made the
// model, its layers or program operations. A package (.mlpackage folder)
// names its model file in Manifest.json. Weights are skipped by position.

#include <filesystem>
#include <optional>
#include <string>

#include "core/models/neural_facts.h"

namespace quendral {

struct ProtoStream;

std::optional<NeuralFacts> read_coreml_facts(ProtoStream& stream);

// The model file of the package folder, read as above; none for a manifest
// over 1 MiB, a path that leaves the package, or a model that does not read.
std::optional<NeuralFacts> read_coreml_package_facts(const std::filesystem::path& folder);

// The kind of model the Model field `number` carries; empty when unknown.
std::string coreml_model_kind_name(std::uint64_t number);

}  // namespace quendral
