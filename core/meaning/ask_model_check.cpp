/*
 * Checks, before a question is asked, whether the configured Ask model can answer. A built-in
 * model is checked by its files on disk, an OpenAI-API server by a tiny real request and only when
 * `probe` is set, and an Ollama server by the capabilities it reports for the model. Success also
 * covers the cases where there is nothing to check or nothing was learned.
 */
#include "core/meaning/ask_model_check.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/meaning/meaning_engine.h"
#include "core/meaning/server_text.h"
#include "core/meaning/servers/server_model_lists.h"
#include "core/meaning/servers/server_requests.h"
#include "core/models/builtin_models.h"
#include "core/platform/http_post.h"
#include "core/platform/http_reason.h"
#include "core/vcs/status_line.h"

namespace quendral {

namespace {

constexpr std::chrono::milliseconds kCheckTimeout{30000};

// Takes off the tag Ollama gives to untagged names, 7 characters at a time: "llama3:latest"
// becomes "llama3".
std::string without_latest(std::string name) {
  while (name.ends_with(":latest")) name.resize(name.size() - 7);
  return name;
}

// One token of "Hi": accepted, or the server's words, the base address
// shown without its user name and password.
Status probe_openai_chat(const HttpClient& client, const ModelServer& server, const std::string& body) {
  std::vector<std::string> headers{"Content-Type: application/json"};
  if (server.key) headers.push_back("Authorization: Bearer " + *server.key);
  const auto answer = client.post(server.url + "/chat/completions", headers, body);
  const std::string shown = vcs::url_without_credentials(server.url);
  if (!answer) {
    // No answer at all: the transport's own reason is said, or the error's debug text when it has
    // none.
    const std::string* why = answer.error().msg().arg("why");
    return Error::message(Message::as_is(shown + ": " + (why ? *why : answer.error().debug_text())));
  }
  if (answer->status < 400) return {};
  return Error::message(Message::as_is(shown + " " + std::to_string(answer->status) + " " +
                                       std::string(http_reason_phrase(answer->status)) + ": " +
                                       server_error_text(answer->body)));
}

}  // namespace

Status check_ask_model(const SearchConfig& search, bool probe) {
  // No model set means Ask is not in use, which is no error here.
  if (search.ask_model.empty()) return {};
  if (const BuiltinModel* builtin = builtin_model(search.ask_model)) {
    const auto folder = models_dir(*builtin);
    // The folder alone is not enough: an incomplete set of files counts as missing.
    if (folder && model_files_complete(*folder, builtin->files)) return {};
    return Error::message("ask.builtin_missing", {{"model", std::string(builtin->display_name)}});
  }
  const ModelServer server = model_server_from_config(search);
  const auto client = new_http_agent(kCheckTimeout);
  if (server.openai) {
    // Without the probe nothing is sent, so success here says nothing about the server or the
    // model name.
    if (!probe) return {};
    const nlohmann::json body = {{"model", search.ask_model},
                                 {"messages", {{{"role", "user"}, {"content", "Hi"}}}},
                                 {"max_tokens", 1},
                                 {"stream", false}};
    return probe_openai_chat(*client, server, body.dump());
  }
  auto shown = show_ollama_model(*client, server.url, search.ask_model);
  // The variant holds text when the model could not be shown, and the model's JSON otherwise.
  if (auto* why = std::get_if<std::string>(&shown)) return Error::message(Message::as_is(*why));
  const auto capabilities = model_capabilities(std::get<nlohmann::json>(shown));
  // A server that lists no capabilities gets the benefit of the doubt; only a list without
  // "completion", as an embedding model has, is refused.
  if (!capabilities) return {};
  if (std::find(capabilities->begin(), capabilities->end(), "completion") != capabilities->end()) return {};
  return Error::message("search.ask_not_chat", {{"model", without_latest(search.ask_model)}, {"example", "qwen3:8b"}});
}

}  // namespace quendral
