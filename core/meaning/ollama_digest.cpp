/*
 * Asks an Ollama server for its model list and returns the digest of the first entry whose name
 * matches the engine's model. Each failure on the way gives the same empty result, so a caller
 * cannot tell a silent server from an unlisted model.
 */
#include "core/meaning/ollama_digest.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/meaning/meaning_engine.h"
#include "core/meaning/servers/server_requests.h"

namespace quendral {

namespace {

constexpr std::chrono::milliseconds kDigestListTimeout{3000};

}  // namespace

std::optional<std::string> ollama_model_digest(const MeaningEngine& engine) {
  if (engine.builtin || engine.server.openai) return std::nullopt;
  const auto client = new_http_agent(kDigestListTimeout);
  const auto list = get_server_json(*client, engine.server.url + "/api/tags", std::nullopt);
  if (!list || !list->is_object()) return std::nullopt;
  const auto models = list->find("models");
  if (models == list->end() || !models->is_array()) return std::nullopt;
  // Wanted and listed names go through the same key function, so they are compared in one form.
  const std::string wanted = meaning_model_key(false, engine.server.model);
  for (const nlohmann::json& entry : *models) {
    if (!entry.is_object()) continue;
    const auto name = entry.find("name");
    const auto digest = entry.find("digest");
    if (name == entry.end() || !name->is_string() || digest == entry.end() || !digest->is_string()) continue;
    if (meaning_model_key(false, name->get<std::string>()) == wanted) return digest->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace quendral
