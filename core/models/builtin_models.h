#pragma once
// The built-in chat models Ask can run by itself: a static table of three,
// each with its two pinned files (the quantized weights, then the
// tokenizer), and where their files live in the cache folder.

#include <cstdint>
#include <string>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/base/message.h"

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

// What a downloaded model serves and its state, as the models list reads it.
struct ModelRowFacts {
  enum class Serves { meaning, ask, transcripts, other } serves = Serves::other;
  std::optional<Message> note;  // what an "other" entry is
  std::uint64_t size = 0;
  bool in_use = false;
  std::optional<Message> loaded_where;
  std::uint64_t loaded_memory = 0;
  std::optional<std::int64_t> last_used;  // seconds since the epoch
};

// One line: what it serves · its size · in use or not · loaded where, or
// not · last used when, or not yet.
Message model_row_text(const ModelRowFacts& facts);

}  // namespace quendral
