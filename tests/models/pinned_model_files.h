#pragma once
// Test helper: a built-in chat model's two files in its folder at their
// pinned sizes, so that the loader takes them for downloaded ones: the GGUF
// bytes given followed by a hole, and the small tokenizer padded with
// spaces.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/models/builtin_models.h"
#include "tests/models/small_tokenizer.h"
#include "tests/support/file_io.h"

namespace quendral::testing {

inline void put_pinned_file(const std::filesystem::path& file, const std::string& bytes, std::uint64_t size) {
  std::filesystem::create_directories(file.parent_path());
  write_file(file, bytes);
  std::filesystem::resize_file(file, size);
}

// `tokenizer_off_by` makes tokenizer.json that many bytes longer (or
// shorter) than its pinned size.
inline void put_pinned_model_files(const BuiltinModel& model, const std::filesystem::path& folder,
                                   const std::string& gguf, std::int64_t tokenizer_off_by = 0) {
  put_pinned_file(folder / std::string(model.files[0].name), gguf, model.files[0].size);
  std::string json = small_tokenizer_json();
  json.resize(static_cast<std::size_t>(static_cast<std::int64_t>(model.files[1].size) + tokenizer_off_by), ' ');
  put_pinned_file(folder / "tokenizer.json", json, json.size());
}

}  // namespace quendral::testing
