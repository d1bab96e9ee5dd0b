#pragma once
// What a language-model file is, from its header alone: GGUF, safetensors
// (one file, or an index of shards), and PyTorch pickles, which are named
// but never opened since loading one can run code. The facts come as
// labelled rows for the Properties dialog and the file-facts view.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/models/model_facts.h"
#include "core/places/fact_row.h"

namespace quendral {

struct ModelFileFacts {
  std::vector<FactRow> lines;
  std::optional<std::string> chat_template;
};

// None for a file that is no model file of these kinds or does not read.
std::optional<ModelFileFacts> read_model_file_facts(const std::filesystem::path& path);
// The same rows, without the chat template.
std::optional<std::vector<FactRow>> local_model_facts(const std::filesystem::path& path);

// The rows of a facts record: format, name, architecture, shards,
// parameters, quantisation, context length, licence, chat template,
// tensors, types, layer groups, then the memory rows.
std::vector<FactRow> model_fact_lines(const ModelFacts& facts);

// "8.0 billion", "1000 million", or the plain digits below a million.
Message format_parameter_count(std::uint64_t n);

}  // namespace quendral
