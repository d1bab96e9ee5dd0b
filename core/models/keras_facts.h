#pragma once
// Keras models by their JSON configuration: in a .keras archive its
// "config.json" (and the version in "metadata.json"), in an older .h5 file
// the configuration text found among the first 16 MiB, never the HDF5
// container itself. The class, the number of layers and the input layers.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/models/neural_facts.h"

namespace quendral {

std::optional<NeuralFacts> read_keras_facts(const std::filesystem::path& path);
std::optional<NeuralFacts> read_keras_h5_facts(const std::filesystem::path& path);

// The same over the first bytes of an HDF5 file already in memory.
std::optional<NeuralFacts> keras_h5_facts_of(std::string_view bytes);
// A model configuration's text, parsed only when its nesting stays within
// 128 levels; the facts as keras_config_facts gives them.
std::optional<NeuralFacts> keras_config_text_facts(std::string_view text);

// Kind, nodes and inputs from a model configuration; false when the value
// is not one.
bool keras_config_facts(NeuralFacts& facts, const nlohmann::json& model);
// "[?,224,224,3]" of a shape array; none for anything else.
std::optional<std::string> keras_shape_text(const nlohmann::json& shape);
// The version after "keras_version" in an HDF5 file's bytes.
std::optional<std::string> find_keras_version(std::string_view bytes);

}  // namespace quendral
