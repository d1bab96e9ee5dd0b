#pragma once
// The digest an Ollama server lists for the engine's model: two names of
// one model (a tag added, another name pulled for the same weights) give
// the same digest, so their vectors compare.

#include <optional>
#include <string>

namespace quendral {

struct MeaningEngine;

// The digest of the engine's model in the server's "/api/tags" list (a
// name without a tag standing for ":latest"); none for the built-in
// engine, an OpenAI-style server, a server that does not answer or a model
// it does not list. Blocks for at most a few seconds.
std::optional<std::string> ollama_model_digest(const MeaningEngine& engine);

}  // namespace quendral
