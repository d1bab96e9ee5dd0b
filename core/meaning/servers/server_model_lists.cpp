/*
 * Turns the JSON a model server answers with into records of what each model can do, and asks the
 * server again where its list leaves that open. The readers look members up through list_member
 * and entry_text, which answer null instead of throwing, so an odd entry is skipped or left half
 * known. For Ollama the sources are tried in order: the listed capabilities, those of a second
 * request, then the model's name. list_server_models stands apart: it makes its own client and
 * hands back the reason as text when the list cannot be had.
 */
#include "core/meaning/servers/server_model_lists.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/servers/server_requests.h"
#include "core/platform/http_post.h"
#include "core/platform/version.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"
#include "core/vcs/status_line.h"

namespace quendral {
namespace {

// A member holds a non-negative integer only when it is written as one.
std::optional<std::uint64_t> json_whole_number(const nlohmann::json& value) {
  // The parser stores 4096 as unsigned, so the signed branch serves values built in code; 4096.0
  // and -1 give none.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// Null means no object or no such member, while a member holding JSON null still gives a pointer.
// The pointer looks into `value`, which must outlive it.
const nlohmann::json* list_member(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

const std::string* entry_text(const nlohmann::json& value, const char* name) {
  const nlohmann::json* m = list_member(value, name);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

bool has_word(const std::vector<std::string>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// Tested by code points, not bytes, because the bytes 0x80 to 0x9F are ordinary parts of longer
// UTF-8 characters.
bool has_control_character(std::string_view name) {
  for (const char32_t c : to_code_points(name))
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

}  // namespace

// A member that is present but no whole number is passed over for the next name: a
// "max_context_window" of "8k" beside a "context_length" of 4096 gives 4096.
std::optional<std::uint64_t> model_context_length(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  for (const char* name : {"max_context_window", "context_length", "max_context_length"})
    if (const nlohmann::json* m = list_member(entry, name))
      if (auto n = json_whole_number(*m)) return n;
  if (const nlohmann::json* meta = list_member(entry, "meta"))
    if (const nlohmann::json* m = list_member(*meta, "n_ctx_train")) return json_whole_number(*m);
  return std::nullopt;
}

std::vector<ServerModel> read_lemonade_models(const nlohmann::json& data) {
  std::vector<ServerModel> models;
  if (!data.is_array()) return models;
  for (const nlohmann::json& entry : data) {
    // Only a written false drops the entry; without the member the model counts as downloaded.
    if (const nlohmann::json* downloaded = list_member(entry, "downloaded"); downloaded && *downloaded == false) continue;
    std::vector<std::string> labels;
    if (const nlohmann::json* list = list_member(entry, "labels"); list && list->is_array())
      for (const nlohmann::json& label : *list)
        if (label.is_string()) labels.push_back(label.get<std::string>());
    const std::string* id = entry_text(entry, "id");
    if (!id) continue;
    ServerModel model;
    model.name = *id;
    // The embedding label outranks the others: "embeddings" with "reranking" embeds, "reranking"
    // alone does neither, and no labels at all means chat.
    model.embeds = has_word(labels, "embeddings");
    model.chats = !model.embeds && !has_word(labels, "reranking");
    model.context = model_context_length(entry);
    models.push_back(std::move(model));
  }
  return models;
}

std::vector<ServerModel> read_lmstudio_models(const nlohmann::json& data) {
  std::vector<ServerModel> models;
  if (!data.is_array()) return models;
  for (const nlohmann::json& entry : data) {
    const std::string* type_text = entry_text(entry, "type");
    const std::string type = type_text ? *type_text : std::string();
    const std::string* id = entry_text(entry, "id");
    if (!id) continue;
    ServerModel model;
    model.name = *id;
    // An entry with an unknown or missing type stays in the list, able to do neither.
    model.chats = type == "llm" || type == "vlm";
    model.embeds = type == "embeddings";
    model.context = model_context_length(entry);
    models.push_back(std::move(model));
  }
  return models;
}

ServerModel test_openai_model(const HttpClient& client, const std::string& base, const std::optional<std::string>& key,
                              const std::string& id, std::optional<std::uint64_t> context) {
  ServerModel model;
  model.name = id;
  model.context = context;
  // The chat request below is sent whatever this one says, so a model can turn out to do both or
  // neither.
  model.embeds = post_json_succeeds(client, base, key, "/embeddings", {{"input", "test"}, {"model", id}});
  // Only the status counts, so one token of reply is enough.
  model.chats = post_json_succeeds(
      client, base, key, "/chat/completions",
      {{"max_tokens", 1}, {"messages", nlohmann::json::array({{{"content", "Hi"}, {"role", "user"}}})}, {"model", id}});
  return model;
}

// None and an empty list differ for describe_ollama_model: none sends it on to its other sources,
// an empty list settles that the model neither embeds nor chats.
std::optional<std::vector<std::string>> model_capabilities(const nlohmann::json& value) {
  const nlohmann::json* list = list_member(value, "capabilities");
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const nlohmann::json& item : *list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

ServerModel describe_ollama_model(const HttpClient& client, const std::string& base, std::string name,
                                  const nlohmann::json& entry) {
  ServerModel model;
  const auto listed = model_capabilities(entry);
  std::optional<nlohmann::json> shown;
  // An entry listing just "embedding" needs no second request. One that lists "completion" is
  // still asked about, since its context window comes from that reply.
  if (!listed || has_word(*listed, "completion")) {
    auto reply = show_ollama_model(client, base, name);
    // A failed request leaves `shown` empty; the rest then makes do with the entry and the name.
    if (auto* value = std::get_if<nlohmann::json>(&reply)) shown = std::move(*value);
  }
  std::optional<std::vector<std::string>> capabilities = listed;
  if (!capabilities && shown) capabilities = model_capabilities(*shown);
  if (capabilities) {
    model.embeds = has_word(*capabilities, "embedding");
    model.chats = has_word(*capabilities, "completion");
  } else {
    // Last resort when neither answer tells: "nomic-embed-text" contains "embed" and counts as
    // embedding, "llama3" holds none of the words and counts as chat.
    const std::string lowered = lower_case(name);
    model.embeds = false;
    for (const char* word : {"embed", "bge", "e5", "minilm", "gte", "arctic-embed"})
      model.embeds = model.embeds || lowered.find(word) != std::string::npos;
    model.chats = !model.embeds;
  }
  if (const nlohmann::json* details = list_member(entry, "details"))
    if (const std::string* size = entry_text(*details, "parameter_size")) model.params_billions = parse_parameter_size(*size);
  // The front of the key varies, as in "llama.context_length", so it is found by its ending. The
  // first match ends the search even when its value is no whole number, which leaves the context
  // unknown.
  if (shown && model.chats)
    if (const nlohmann::json* info = list_member(*shown, "model_info"); info && info->is_object()) {
      // nlohmann's objects keep their keys in ascending byte order.
      for (const auto& [k, v] : info->items())
        if (std::string_view(k).ends_with(".context_length")) {
          model.context = json_whole_number(v);
          break;
        }
    }
  // Moved last, because the request and the name test above still read it.
  model.name = std::move(name);
  return model;
}

std::variant<std::vector<std::string>, std::string> list_server_models(bool openai, const std::string& url,
                                                                       const std::optional<std::string>& key) {
  std::string base = url;
  while (base.ends_with('/')) base.pop_back();
  // Only Ollama has a default address; an empty OpenAI-style setting is used as it stands.
  if (!openai && url.empty()) base = default_ollama_url();
  const std::string request = base + (openai ? "/models" : "/api/tags");
  const HttpClient client("quendral/" + std::string(kProgramVersion), std::chrono::seconds(5));
  std::vector<std::string> headers;
  if (key) headers.push_back("Authorization: Bearer " + *key);
  auto answer = client.get(request, headers, kServerBodyCap);
  // Stands in for `request` in the messages, so that a user name or password in the address is not
  // shown.
  const std::string shown = vcs::url_without_credentials(request);
  if (!answer) {
    const std::string* why = answer.error().msg().arg("why");
    return shown + ": " + (why ? *why : answer.error().debug_text());
  }
  if (answer->status >= 400) return shown + ": HTTP status " + std::to_string(answer->status);
  nlohmann::json parsed;
  // Parsed with exceptions, unlike in get_server_json, because the reader's own words become the
  // answer.
  try {
    parsed = nlohmann::json::parse(answer->body);
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  }
  std::vector<std::string> names;
  const nlohmann::json* list = list_member(parsed, openai ? "data" : "models");
  // Valid JSON without the list counts as a server with no models, not as a failure.
  if (!list || !list->is_array()) return names;
  for (const nlohmann::json& entry : *list)
    if (const std::string* name = entry_text(entry, openai ? "id" : "name"); name && !has_control_character(*name))
      names.push_back(*name);
  return names;
}

}  // namespace quendral
