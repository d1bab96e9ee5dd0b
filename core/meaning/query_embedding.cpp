#include "core/meaning/query_embedding.h"

#include "core/base/ascii_case.h"

namespace quendral {

EmbedPrefixes embed_prefixes(const MeaningEngine& engine) {
  const std::string name = ascii_lower(engine.server.model);
  if (name.find("e5") != std::string::npos) return {"query: ", "passage: "};
  if (name.find("nomic-embed") != std::string::npos) return {"search_query: ", "search_document: "};
  return {"", ""};
}

std::variant<MeaningVector, std::string> embed_query(const MeaningEngine& engine, std::string_view query) {
  const std::string text = std::string(embed_prefixes(engine).query) + std::string(query);
  EmbedResult result = embed_with_server(engine.server, {text});
  if (auto* error = std::get_if<EmbedError>(&result)) return error->message;
  return std::move(std::get<std::vector<MeaningVector>>(result).front());
}

EmbedResult embed_passages(const MeaningEngine& engine, const std::vector<std::string>& passages) {
  std::vector<MeaningVector> vectors;
  const std::string_view prefix = embed_prefixes(engine).passage;
  for (std::size_t at = 0; at < passages.size(); at += kPassagesPerRequest) {
    std::vector<std::string> batch;
    for (std::size_t i = at; i < passages.size() && i < at + kPassagesPerRequest; ++i)
      batch.push_back(std::string(prefix) + passages[i]);
    EmbedResult part = embed_with_server(engine.server, batch);
    if (std::holds_alternative<EmbedError>(part)) return part;
    for (MeaningVector& v : std::get<std::vector<MeaningVector>>(part)) vectors.push_back(std::move(v));
  }
  return vectors;
}

}  // namespace quendral
