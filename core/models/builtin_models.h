#pragma once
// The built-in chat models Ask can run by itself: a static table of three,
// each with its two pinned files (the quantized weights, then the
// tokenizer), and where their files live in the cache folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace quendral {

struct ModelFile {
  std::string_view repository;
  std::string_view revision;  // 40 hexadecimal digits
  std::string_view name;
  std::string_view sha256;    // 64 hexadecimal digits
  std::uint64_t size = 0;
};

struct BuiltinModel {
  std::string_view id;  // without "builtin:"
  std::string_view display_name;
  std::span<const ModelFile> files;  // the weights, then tokenizer.json
  unsigned ram_gb = 0;               // the memory the model needs
  unsigned context_tokens = 0;
  double core_params_millions = 0;
  double embedding_params_millions = 0;
  bool thinking = false;
};

// In the order 1.7B, 4B Instruct, 14B.
std::span<const BuiltinModel> builtin_models();

// The record of "builtin:<id>", exactly; none for anything else.
const BuiltinModel* builtin_model(std::string_view setting);

// (cache folder)/quendral/models/<id>-<first 8 of the weights' revision>;
// only forms the path.
std::optional<std::filesystem::path> models_dir(const BuiltinModel& model);

// Every file is in `folder` with exactly its size; true for none.
bool model_files_complete(const std::filesystem::path& folder, std::span<const ModelFile> files);

}  // namespace quendral
