/*
 * Sends the probes' HTTP requests and reduces each outcome to what its caller can use: a JSON
 * value, a yes or no, or words to show. The senders share key_headers or compact, and none of them
 * keeps state; the client comes from the caller, usually through new_http_agent.
 */
#include "core/meaning/servers/server_requests.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "core/meaning/server_text.h"
#include "core/platform/http_post.h"
#include "core/platform/version.h"
#include "core/vcs/status_line.h"

namespace quendral {
namespace {

// A key that is present but empty still sends the header; only a missing one leaves it out.
std::vector<std::string> key_headers(const std::optional<std::string>& key) {
  std::vector<std::string> headers;
  if (key) headers.push_back("Authorization: Bearer " + *key);
  return headers;
}

// Invalid UTF-8, say in a model name, becomes U+FFFD here; the default handler of dump would
// throw.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// curl's words for a failed request.
std::string failure_words(const Error& error) {
  const std::string* why = error.msg().arg("why");
  return why ? *why : error.debug_text();
}

}  // namespace

std::shared_ptr<const HttpClient> new_http_agent(std::chrono::milliseconds timeout) {
  return std::make_shared<const HttpClient>("quendral/" + std::string(kProgramVersion), timeout);
}

std::optional<nlohmann::json> get_server_json(const HttpClient& client, const std::string& url,
                                              const std::optional<std::string>& key) {
  auto answer = client.get(url, key_headers(key), kServerBodyCap);
  if (!answer || answer->status >= 400) return std::nullopt;
  // With exceptions off, a broken body gives a discarded value, which must be tested before use.
  nlohmann::json parsed = nlohmann::json::parse(answer->body, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

bool post_json_succeeds(const HttpClient& client, const std::string& base, const std::optional<std::string>& key,
                        std::string_view path, const nlohmann::json& body) {
  std::vector<std::string> headers = key_headers(key);
  headers.insert(headers.begin(), "Content-Type: application/json");
  auto answer = client.post(base + std::string(path), headers, compact(body));
  // The body is not read, so a reply that is not JSON still counts as accepted.
  return answer && answer->status < 400;
}

std::variant<nlohmann::json, std::string> show_ollama_model(const HttpClient& client, const std::string& base,
                                                            const std::string& name) {
  const std::string url = base + "/api/show";
  const std::string shown = vcs::url_without_credentials(url);
  auto answer = client.post(url, {"Content-Type: application/json"}, compact(nlohmann::json{{"model", name}}));
  if (!answer) return shown + ": " + failure_words(answer.error());
  // Checked before the body is parsed or quoted in an error; exactly 10485760 bytes still pass.
  if (answer->body.size() > kServerBodyCap) return std::string("the answer is longer than 10 MiB");
  if (answer->status >= 400) return shown + " " + std::to_string(answer->status) + ": " + server_error_text(answer->body);
  try {
    return nlohmann::json::parse(answer->body);
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace quendral
