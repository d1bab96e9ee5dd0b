#pragma once
// The four requests of the model-server probes: a client with the probe's
// time-out and the program's user agent, a lenient JSON GET, a test POST
// that only says whether it was accepted, and Ollama's "/api/show", which
// keeps its error text for the screens that show it. Blocking; a client
// may be shared by many threads at once.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace quendral {

class HttpClient;

// Bodies longer than this fail to read.
inline constexpr std::size_t kServerBodyCap = std::size_t{10} << 20;

// A client whose every request must end within `timeout`; an HTTP error
// status comes back as an answer.
std::shared_ptr<const HttpClient> new_http_agent(std::chrono::milliseconds timeout);

// The JSON of `url`, with "Authorization: Bearer KEY" when a key is given;
// none when the request fails, the status is 400 or more, or the body is
// not JSON within kServerBodyCap.
std::optional<nlohmann::json> get_server_json(const HttpClient& client, const std::string& url,
                                              const std::optional<std::string>& key);

// POSTs `body` as compact JSON to `base` followed directly by `path`; true
// when an answer with a status below 400 came back.
bool post_json_succeeds(const HttpClient& client, const std::string& base, const std::optional<std::string>& key,
                        std::string_view path, const nlohmann::json& body);

// Ollama's facts of one model (POST base + "/api/show", never with a key),
// or the words why not: "URL: why" when sending failed, "URL STATUS: text"
// for an error status, the JSON reader's message for a body that is not
// JSON. The URL never carries a user name or password.
std::variant<nlohmann::json, std::string> show_ollama_model(const HttpClient& client, const std::string& base,
                                                            const std::string& name);

}  // namespace quendral
