#pragma once
// What the header of a language-model file tells, as one record the readers
// (GGUF, safetensors and their shards) fill and the facts lines read.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/message.h"

namespace quendral {

struct TensorEntry {
  std::string name;
  std::string dtype;  // "BF16", "Q4_K", "F8_E4M3", ...
  std::uint64_t elements = 0;
  std::optional<std::uint64_t> bytes;  // its size in the file, when known
};

struct ModelFacts {
  std::optional<std::uint64_t> context_length;
  std::optional<std::uint64_t> kv_bytes_per_token;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> shards;  // (present, total)
  Message format;  // "GGUF v3", "safetensors", a sharded or header-too-big text
  std::vector<TensorEntry> tensors;
  std::optional<std::string> name, architecture, size_label, quantisation, chat_template, licence;
  // The bytes of weights when the tensors do not tell them.
  std::uint64_t total_bytes = 0;
};

// A reader's answer: the value, or the kind of fault that stopped it
// ("short", "version", "header length", ...).
template <class T>
struct ModelRead {
  std::optional<T> value;
  std::string error;

  static ModelRead failed(std::string kind) { return ModelRead{std::nullopt, std::move(kind)}; }
  explicit operator bool() const { return value.has_value(); }
};

// The first `n` characters (code points) of valid UTF-8 text.
std::string first_characters(std::string text, std::size_t n);

// Facts that only say the header is over `limit_bytes` and was not read:
// "{format}: header over {mb} MB, not read", with the file size for the
// memory it needs.
ModelFacts header_too_big_facts(std::uint64_t file_size, Message format_name, std::uint64_t limit_bytes);

}  // namespace quendral
