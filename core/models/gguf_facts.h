#pragma once
// The header of a GGUF file (versions 2 and 3) read into ModelFacts with the
// one GGUF reader (gguf_reader.h): its metadata and tensor list through a
// 64 KiB buffer within the first 64 MiB, strings and arrays that are not
// needed skipped without being read, the weights never touched.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/models/model_facts.h"

namespace quendral {

inline constexpr std::uint64_t kGgufWindow = 64ull << 20;

// Errors: "open", "short", "past the end", "overflow", "not GGUF",
// "version", "too many", "string too long", "array too long",
// "unknown value type", "dimensions". `size` is the file size the caller
// measured.
ModelRead<ModelFacts> read_gguf_facts(const std::string& path, std::uint64_t size);

// The metadata keys whose values are kept: "general.*",
// "tokenizer.chat_template" and "<any>.block_count", ".context_length",
// ".embedding_length", ".attention.head_count", ".attention.head_count_kv".
bool is_retained_gguf_key(std::string_view key);

struct GgufTypeInfo {
  std::string name;
  std::uint64_t block = 0;        // elements per block; 0: unknown sizes
  std::uint64_t block_bytes = 0;
};
// A tensor element type: its name ("type N" for one not known) and block.
GgufTypeInfo gguf_type_info(std::uint32_t type);

// The quantisation named by "general.file_type", when it has a name.
std::optional<std::string_view> gguf_file_type_name(std::uint64_t value);

// Bytes of key-value cache one token needs: 4 × ((L × E × K) ÷ H); none for
// H of 0 or a product beyond 64 bits.
std::optional<std::uint64_t> kv_bytes_per_token(std::uint64_t layers, std::uint64_t embedding, std::uint64_t heads,
                                                std::uint64_t kv_heads);

}  // namespace quendral
