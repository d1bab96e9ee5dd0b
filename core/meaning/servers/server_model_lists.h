#pragma once
// The model lists of each kind of model server turned into ServerModel
// records: the name, what the model can do (embeddings, chat), its context
// window and, from Ollama, its size. Where a list does not say enough, the
// server is asked: Ollama's "/api/show", or two small test requests to an
// OpenAI-style server. Also the plain list of names of one configured
// server, for the command line. The probe readers never fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/models/model_servers.h"
#include "core/models/server_model_params.h"

namespace quendral {

class HttpClient;

// The first non-negative integer of "max_context_window", "context_length",
// "max_context_length", "meta"."n_ctx_train".
std::optional<std::uint64_t> model_context_length(const nlohmann::json& entry);

// The "data" array of a Lemonade list: downloaded entries, by their labels.
std::vector<ServerModel> read_lemonade_models(const nlohmann::json& data);
// The "data" array of LM Studio's "/api/v0/models", by their "type".
std::vector<ServerModel> read_lmstudio_models(const nlohmann::json& data);

// Whether `id` answers "/embeddings" and then "/chat/completions".
ServerModel test_openai_model(const HttpClient& client, const std::string& base, const std::optional<std::string>& key,
                              const std::string& id, std::optional<std::uint64_t> context);

// One model of Ollama's "/api/tags" (`entry`), asking "/api/show" only when
// the entry's capabilities are missing or include "completion".
ServerModel describe_ollama_model(const HttpClient& client, const std::string& base, std::string name,
                                  const nlohmann::json& entry);

// The text elements of the value's "capabilities" array; none without one.
std::optional<std::vector<std::string>> model_capabilities(const nlohmann::json& value);

// The model names of one configured server (OpenAI-style or Ollama), or the
// words why they could not be had.
std::variant<std::vector<std::string>, std::string> list_server_models(bool openai, const std::string& url,
                                                                       const std::optional<std::string>& key);

}  // namespace quendral
