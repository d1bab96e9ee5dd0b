/*
 * Finds model servers by asking each candidate address for its model list, then describing or
 * testing the models listed. discover_local_servers gathers the local places and a configured
 * server, probe_server_url makes candidates from one typed address, and both end in probe_places.
 * That runs probe_server for each candidate at the same time, and each of those may start more
 * threads for its models. Threads share only a counter or write to slots of their own, and all are
 * joined before the results are read. Candidate order matters, since the first server found at an
 * origin hides later ones there.
 */
#include "core/meaning/servers/server_discovery.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/config/search_config.h"
#include "core/meaning/meaning_engine.h"
#include "core/meaning/servers/server_model_lists.h"
#include "core/meaning/servers/server_requests.h"
#include "core/models/model_advice.h"
#include "core/platform/environment_lock.h"
#include "core/platform/http_post.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::chrono::milliseconds kListTimeout{800};
constexpr std::chrono::milliseconds kModelTimeout{30000};

// Removes the tail as often as it occurs, so "/v1//" loses both slashes. The test for an empty
// tail is needed because every text ends with one, and the loop would not finish.
void drop_trailing(std::string& text, std::string_view tail) {
  while (!tail.empty() && text.ends_with(tail)) text.resize(text.size() - tail.size());
}

std::string without_trailing(std::string text, std::string_view tail) {
  drop_trailing(text, tail);
  return text;
}

// Runs work(0) … work(count - 1) on at most `width` threads, the calling
// thread among them; a thread the system refuses leaves its share to the
// others.
void run_bounded(std::size_t count, std::size_t width, const std::function<void(std::size_t)>& work) {
  // Threads draw the next index from this counter, so a slow item holds up one thread while the
  // others go on. With 3 items and a width of 8, two helpers start beside the calling thread.
  std::atomic<std::size_t> next{0};
  const auto take_turns = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min(count, width);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(take_turns);
    } catch (const std::system_error&) {
      break;
    }
  }
  take_turns();
  for (std::thread& helper : helpers) helper.join();
}

// The models of one list, each examined by `examine`, in list order.
template <typename Examine>
std::vector<ServerModel> examine_models(std::size_t count, Examine examine) {
  // Sized beforehand, so that each thread writes only models[i] and the vector never moves while
  // they work.
  std::vector<ServerModel> models(count);
  run_bounded(count, kModelProbeThreads, [&](std::size_t i) { models[i] = examine(i); });
  return models;
}

// The pointer leads into `value` and is good only as long as that lives; callers keep the parsed
// list in a variable of its own for this reason. Null when the value is no object, or the member
// is missing or no array.
const nlohmann::json* array_member(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found != value.end() && found->is_array() ? &*found : nullptr;
}

// The key goes with the list only: the requests about one model carry none.
std::optional<FoundServer> probe_ollama(const HttpClient& quick, const HttpClient& slow, const std::string& base,
                                        const std::optional<std::string>& key) {
  const auto list = get_server_json(quick, base + "/api/tags", key);
  const nlohmann::json* models = list ? array_member(*list, "models") : nullptr;
  if (!models) return std::nullopt;
  // Pointers into `list`, which outlives the examining below. Entries without a text as name are
  // left out here, so the lookups by name below cannot fail.
  std::vector<const nlohmann::json*> named;
  for (const nlohmann::json& entry : *models)
    if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) named.push_back(&entry);
  FoundServer server;
  server.models = examine_models(named.size(), [&](std::size_t i) {
    return describe_ollama_model(slow, base, (*named[i])["name"].get<std::string>(), *named[i]);
  });
  return server;
}

// Every candidate at once, each with its key; the servers found in
// candidate order, one per origin (scheme and host with port).
std::vector<FoundServer> probe_places(const std::vector<ServerCandidate>& candidates,
                                      const std::vector<std::optional<std::string>>& keys) {
  // One slot a candidate, filled by whichever thread probes it, so the order of the answers does
  // not change the order of the result.
  std::vector<std::optional<FoundServer>> found(candidates.size());
  // One thread a place; a place whose thread cannot start is probed here.
  std::vector<std::thread> threads;
  std::vector<std::size_t> left;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    try {
      threads.emplace_back([&, i] { found[i] = probe_server(candidates[i], keys[i]); });
    } catch (const std::system_error&) {
      left.push_back(i);
    }
  }
  // Probed before the joins, while the started threads are still at work.
  for (std::size_t i : left) found[i] = probe_server(candidates[i], keys[i]);
  for (std::thread& thread : threads) thread.join();
  std::vector<FoundServer> servers;
  std::vector<std::string> origins;
  for (std::optional<FoundServer>& server : found) {
    if (!server) continue;
    // If a Lemonade place and an OpenAI-style place on port 8000 both answer, their origins are
    // equal and only the earlier one, Lemonade, is kept.
    std::string origin = server_origin(server->url);
    if (std::find(origins.begin(), origins.end(), origin) != origins.end()) continue;
    origins.push_back(std::move(origin));
    servers.push_back(std::move(*server));
  }
  return servers;
}

// The seven places with their ports as QUENDRAL_SERVER_PORTS moves them.
std::vector<ServerCandidate> moved_local_places() {
  const std::map<std::uint16_t, std::uint16_t> moved = server_port_moves();
  if (moved.empty()) return local_server_places();
  // A port without a move stays as it is. Both places on port 8000 follow a move of 8000, as the
  // lookup goes by port and not by kind.
  return local_server_places([&moved](std::uint16_t port) {
    const auto found = moved.find(port);
    return found == moved.end() ? port : found->second;
  });
}

}  // namespace

// An empty `port` leaves the ports alone. The order of the list is a rule: Lemonade on 8000 must
// come before the OpenAI-style server there, or it would be listed as a plain one.
std::vector<ServerCandidate> local_server_places(const std::function<std::uint16_t(std::uint16_t)>& port) {
  const auto at = [&](std::uint16_t p, std::string_view path) {
    return "http://localhost:" + std::to_string(port ? port(p) : p) + std::string(path);
  };
  return {{ServerKind::Ollama, at(11434, "")},   {ServerKind::Lemonade, at(13305, "/api/v1")},
          {ServerKind::Lemonade, at(8000, "/api/v1")}, {ServerKind::LMStudio, at(1234, "/v1")},
          {ServerKind::Jan, at(1337, "/v1")},     {ServerKind::LlamaCpp, at(8080, "/v1")},
          {ServerKind::OpenAI, at(8000, "/v1")}};
}

std::string server_origin(const std::string& url) {
  std::size_t at = 0;
  for (int slash = 0; slash < 3; ++slash) {
    at = url.find('/', slash == 0 ? 0 : at + 1);
    if (at == std::string::npos) return url;
  }
  return url.substr(0, at);
}

// `server` stays empty until an answer has the shape its kind requires; each early break thus
// means that no such server is here. The address, kind and API are filled in once at the end, for
// all kinds alike.
std::optional<FoundServer> probe_server(const ServerCandidate& candidate, const std::optional<std::string>& key) {
  const auto quick = new_http_agent(kListTimeout);
  const auto slow = new_http_agent(kModelTimeout);
  const std::string base = without_trailing(candidate.url, "/");
  std::optional<FoundServer> server;
  ServerKind kind = candidate.kind;
  switch (candidate.kind) {
    case ServerKind::Ollama:
      server = probe_ollama(*quick, *slow, base, key);
      break;
    case ServerKind::Lemonade: {
      const auto list = get_server_json(*quick, base + "/models", key);
      const nlohmann::json* data = list ? array_member(*list, "data") : nullptr;
      if (!data) break;
      // Other servers may answer the same request, so one entry with a "recipe" is asked for as
      // the mark of Lemonade. An empty list cannot show the mark and is accepted.
      const bool lemonade = data->empty() || std::any_of(data->begin(), data->end(), [](const nlohmann::json& e) {
                              return e.is_object() && e.contains("recipe");
                            });
      if (!lemonade) break;
      server = FoundServer{};
      server->models = read_lemonade_models(*data);
      break;
    }
    case ServerKind::LMStudio: {
      const auto list = get_server_json(*quick, without_trailing(base, "/v1") + "/api/v0/models", key);
      const nlohmann::json* data = list ? array_member(*list, "data") : nullptr;
      if (!data) break;
      server = FoundServer{};
      server->models = read_lmstudio_models(*data);
      break;
    }
    case ServerKind::LlamaCpp:
    case ServerKind::Jan:
    case ServerKind::LocalAI:
    case ServerKind::OpenAI: {
      const auto list = get_server_json(*quick, base + "/models", key);
      const nlohmann::json* data = list ? array_member(*list, "data") : nullptr;
      if (!data) break;
      std::vector<std::pair<std::string, std::optional<std::uint64_t>>> kept;
      for (const nlohmann::json& entry : *data)
        if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
          kept.emplace_back(entry["id"].get<std::string>(), model_context_length(entry));
      // The model list looks alike for these kinds, so "/props" at the root decides: a candidate
      // for llama.cpp that gives no JSON there is reported as LocalAI, and its API follows from
      // that kind.
      if (kind == ServerKind::LlamaCpp && !get_server_json(*quick, without_trailing(base, "/v1") + "/props", key))
        kind = ServerKind::LocalAI;
      server = FoundServer{};
      server->models = examine_models(kept.size(), [&](std::size_t i) {
        return test_openai_model(*slow, base, key, kept[i].first, kept[i].second);
      });
      break;
    }
  }
  if (!server) return std::nullopt;
  server->url = base;
  server->kind = kind;
  server->api = std::string(server_kind_api(kind));
  return server;
}

std::vector<FoundServer> probe_candidates(const std::vector<ServerCandidate>& candidates,
                                          const std::optional<std::string>& key) {
  return probe_places(candidates, std::vector<std::optional<std::string>>(candidates.size(), key));
}

std::map<std::uint16_t, std::uint16_t> moved_server_ports(std::string_view text) {
  std::map<std::uint16_t, std::uint16_t> moved;
  const auto number = [](std::string_view digits) -> std::optional<std::uint16_t> {
    digits = trim_white_space(digits);
    std::uint16_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole trimmed text must be a number: "80a" stops early, "70000" does not fit 16 bits,
    // and 0 is no port to reach.
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0) return std::nullopt;
    return value;
  };
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    // The rest after the comma; without a comma it becomes empty and the loop ends.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const auto from = number(pair.substr(0, equals));
    const auto to = number(pair.substr(equals + 1));
    // "11434=41000, 8000=41001, x=5" gives two moves. When a port is named twice, the later pair
    // wins.
    if (from && to) moved[*from] = *to;
  }
  return moved;
}

std::map<std::uint16_t, std::uint16_t> server_port_moves() {
  std::string setting;
  {
    // getenv returns a pointer into the environment, so the value is copied while the lock is
    // held. An unset variable leaves the text empty, which means no moves.
    std::lock_guard hold(environment_lock());
    if (const char* set = std::getenv(kServerPortsVariable); set != nullptr) setting = set;
  }
  return moved_server_ports(setting);
}

std::vector<FoundServer> discover_local_servers(const std::optional<ConfiguredServer>& beside) {
  std::vector<ServerCandidate> places = moved_local_places();
  // keys[i] belongs to places[i], so both lists must grow together. The local places get no key,
  // and the configured key goes to its own server only.
  std::vector<std::optional<std::string>> keys(places.size());
  if (beside) {
    places.push_back(beside->place);
    keys.push_back(beside->key);
  }
  return probe_places(places, keys);
}

std::optional<ConfiguredServer> configured_server_beside(const SearchConfig& search) {
  // The address and key Ask and the meaning engine use.
  const ModelServer server = model_server_from_config(search);
  if (server.url.empty()) return std::nullopt;
  // Compared with the places as moved, since those are the ones that will be probed; a match here
  // would only probe the same server twice.
  for (const ServerCandidate& place : moved_local_places())
    if (same_server(place.url, server.url)) return std::nullopt;
  return ConfiguredServer{{server.openai ? ServerKind::OpenAI : ServerKind::Ollama, server.url}, server.key};
}

std::optional<FoundServer> probe_server_url(const std::string& url, const std::optional<std::string>& key) {
  std::string u(trim_white_space(url));
  drop_trailing(u, "/");
  std::string root = without_trailing(u, "/v1");
  drop_trailing(root, "/api");
  const auto servers = probe_candidates({{ServerKind::Ollama, root},
                                         {ServerKind::Lemonade, root + "/api/v1"},
                                         {ServerKind::LMStudio, root + "/v1"},
                                         {ServerKind::OpenAI, u}},
                                        key);
  if (servers.empty()) return std::nullopt;
  return servers.front();
}

}  // namespace quendral
