#pragma once
// The JSON header of a safetensors file, and an index of shards with the
// headers of its shards, read into ModelFacts. Only headers are read:
// 16 MiB per header, 16 MiB of index, 64 MiB of shard headers in all, at
// most 256 shards.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/models/model_facts.h"

namespace quendral {

inline constexpr std::uint64_t kSafetensorsHeaderLimit = 16ull << 20;


// Errors of the readers below: "open", "short", "overflow", "header length",
// "header too big", "not JSON", "too many", "dtype", "shape", "dimensions",
// "offsets", "size".
ModelRead<ModelFacts> read_safetensors_facts(const std::string& path, std::uint64_t size);

// The tensors of a header object, in key order; the first entry that fails
// ends the parse with its error.
ModelRead<std::vector<TensorEntry>> parse_safetensors_tensors(const nlohmann::json& header, std::uint64_t data_length);

// The facts of an index (".safetensors.index.json"): shards here and named,
// the declared total size and, when every shard is here, their tensors.
// None when the index or a shard does not read.
std::optional<ModelFacts> read_sharded_index_facts(const std::filesystem::path& index);

// The distinct shard file names of a weight map (plain names only, at most
// the first 10,000 values), in byte order.
std::set<std::string> sharded_weight_files(const nlohmann::json& weight_map);
// Those of `names` that are regular files in `folder` (links followed).
std::vector<std::filesystem::path> existing_shard_paths(const std::filesystem::path& folder,
                                                        const std::set<std::string>& names);

}  // namespace quendral
