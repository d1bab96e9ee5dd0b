#pragma once
// Vectors from a model server: one POST of a list of texts to Ollama's
// /api/embed or an OpenAI-API server's /embeddings, one unit-length vector
// per text back, or an error that says whether the server is out of use or
// only refused these texts.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/meaning/meaning_engine.h"

namespace quendral {

using MeaningVector = std::vector<float>;

struct EmbedError {
  enum class Kind { Unusable, Refused };
  Kind kind = Kind::Unusable;
  std::string message;
};

using EmbedResult = std::variant<std::vector<MeaningVector>, EmbedError>;

// `texts` is not empty. Blocking, up to the client's 120 seconds, or up to
// `limit` when one is given.
EmbedResult embed_with_server(const ModelServer& server, const std::vector<std::string>& texts,
                              std::optional<std::chrono::milliseconds> limit = std::nullopt);

// A JSON array of numbers as a unit-length vector, or the words why not:
// "not a vector" (not an array, or a number beyond a float's range) or
// "an empty vector".
std::variant<MeaningVector, std::string> vector_from_json(const nlohmann::json& value);

}  // namespace quendral
