/*
 * Sends texts to a model server and reads one vector for each from its JSON answer.
 * embed_with_server builds the request in the server's dialect, posts it through the HTTP client
 * kept with the server, and passes each listed item to vector_from_json, which scales it to length
 * 1. Failures come back as values: Unusable when the request fails or the status speaks against
 * the server, Refused when the texts or the answer are at fault. One bad vector fails the whole
 * request, so a result is never partial.
 */
#include "core/meaning/server_embedding.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/meaning/server_text.h"
#include "core/platform/http_post.h"
#include "core/platform/version.h"
#include "core/vcs/status_line.h"

namespace quendral {
namespace {

constexpr std::chrono::seconds kEmbedTimeout{120};

// The client is made at the first request, and call_once lets threads that arrive together share
// that one.
const HttpClient& server_client(const ModelServer& server) {
  std::call_once(server.client->made, [&] {
    server.client->client = std::make_unique<HttpClient>("quendral/" + std::string(kProgramVersion), kEmbedTimeout);
  });
  return *server.client->client;
}

// The statuses put down to the texts sent; others from 400 up, such as 401 or 404, count against
// the server itself.
bool refused_status(long status) { return status == 400 || status == 413 || status == 422 || status == 500; }

}  // namespace

std::variant<MeaningVector, std::string> vector_from_json(const nlohmann::json& value) {
  if (!value.is_array()) return std::string("not a vector");
  MeaningVector vector;
  vector.reserve(value.size());
  double sum = 0;
  for (const nlohmann::json& element : value) {
    if (!element.is_number()) continue;
    const double wide = element.get<double>();
    const auto narrow = static_cast<float>(wide);
    // A component beyond a float's range would make every other one zero.
    if (!std::isfinite(narrow)) return std::string("not a vector");
    vector.push_back(narrow);
    sum += static_cast<double>(narrow) * static_cast<double>(narrow);
  }
  // Written as !(sum > 0) so that it also catches a sum that is not a number, besides an empty
  // array and all zeros.
  if (!(sum > 0) || !std::isfinite(sum)) return std::string("an empty vector");
  // For 3 and 4 the sum is 25 and the length 5, which gives 0.6 and 0.8.
  const double length = std::sqrt(sum);
  for (float& component : vector) component = static_cast<float>(component / length);
  return vector;
}

EmbedResult embed_with_server(const ModelServer& server, const std::vector<std::string>& texts,
                              std::optional<std::chrono::milliseconds> limit) {
  const nlohmann::json body = {{"model", server.model}, {"input", texts}};
  // Error messages show this form of the address, so a name or password in it does not reach them.
  const std::string shown_url = vcs::url_without_credentials(server.url);
  std::vector<std::string> headers{"Content-Type: application/json"};
  if (server.key) headers.push_back("Authorization: Bearer " + *server.key);
  const std::string url = server.url + (server.openai ? "/embeddings" : "/api/embed");
  // With the replace handler, broken UTF-8 in a text becomes a replacement character; the default
  // handler would throw.
  auto sent = server_client(server).post(url, headers,
                                         body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), limit);
  if (!sent) {
    const std::string* why = sent.error().msg().arg("why");
    return EmbedError{EmbedError::Kind::Unusable, shown_url + ": " + (why ? *why : sent.error().debug_text())};
  }
  const HttpAnswer& answer = *sent;
  // Parsing without exceptions: a body that is no JSON gives a discarded value, which is_object()
  // below turns down.
  const nlohmann::json parsed = nlohmann::json::parse(answer.body, nullptr, false);
  if (answer.status >= 400) {
    const auto kind = refused_status(answer.status) ? EmbedError::Kind::Refused : EmbedError::Kind::Unusable;
    return EmbedError{kind, shown_url + " " + std::to_string(answer.status) + ": " + server_error_text(answer.body)};
  }
  const char* list_name = server.openai ? "data" : "embeddings";
  const auto list = parsed.is_object() ? parsed.find(list_name) : parsed.end();
  // The count must match because vectors are tied to texts by position alone.
  if (!parsed.is_object() || list == parsed.end() || !list->is_array() || list->size() != texts.size())
    return EmbedError{EmbedError::Kind::Refused, answer_error_member(parsed).value_or("no vectors in the answer")};
  std::vector<MeaningVector> vectors;
  vectors.reserve(texts.size());
  for (const nlohmann::json& item : *list) {
    // Stays null when an item has no "embedding", and vector_from_json then answers "not a
    // vector".
    nlohmann::json value;
    if (!server.openai) value = item;
    else if (item.is_object() && item.contains("embedding")) value = item["embedding"];
    auto vector = vector_from_json(value);
    if (auto* why = std::get_if<std::string>(&vector)) return EmbedError{EmbedError::Kind::Refused, *why};
    vectors.push_back(std::move(std::get<MeaningVector>(vector)));
  }
  return vectors;
}

}  // namespace quendral
