#pragma once
// The one way into a meaning engine: a query or the passages of a text, each
// with the prefix its model was trained with, in requests of at most 32
// passages.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/meaning/server_embedding.h"

namespace quendral {

inline constexpr std::size_t kPassagesPerRequest = 32;

struct EmbedPrefixes {
  std::string_view query;
  std::string_view passage;
};
// By the model's name made lower-case: "e5" models, "nomic-embed" models,
// others without prefixes.
EmbedPrefixes embed_prefixes(const MeaningEngine& engine);

// One vector, or the words why not. A model server is waited for at most
// `limit` when one is given; the built-in model is never limited.
std::variant<MeaningVector, std::string> embed_query(const MeaningEngine& engine, std::string_view query,
                                                     std::optional<std::chrono::milliseconds> limit = std::nullopt);
// One vector per passage in order, or the first failed request's error (the
// vectors of earlier requests dropped with it). No passages: no request.
EmbedResult embed_passages(const MeaningEngine& engine, const std::vector<std::string>& passages);

}  // namespace quendral
