#pragma once
// Finding model servers: the seven places on this machine and the server
// the settings name, or the four readings of a typed address, each probed
// with the list request of its kind; the models of each server that
// answers are read and tested. One server reached through two places
// counts once, the earlier place winning. Blocking (a list request gets 0.8 s, a request about one model
// 30 s); nothing fails: a place that fails in any way gives no server.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/model_servers.h"

namespace quendral {

struct SearchConfig;

struct ServerCandidate {
  ServerKind kind = ServerKind::Ollama;
  std::string url;  // the base address of the API
  bool operator==(const ServerCandidate&) const = default;
};

// The server search by meaning and Ask are set to use, as they reach it,
// with the key its settings name.
struct ConfiguredServer {
  ServerCandidate place;
  std::optional<std::string> key;
  bool operator==(const ConfiguredServer&) const = default;
};

// At most this many models of one server are examined at once.
inline constexpr std::size_t kModelProbeThreads = 8;

// The seven places on the loopback host, in the order that decides which
// wins: Ollama 11434, Lemonade 13305 and 8000 ("/api/v1"), LM Studio 1234,
// Jan 1337, llama.cpp 8080 and an OpenAI-style server on 8000 ("/v1").
// `port` moves a place's port elsewhere (the tests' fakes).
std::vector<ServerCandidate> local_server_places(const std::function<std::uint16_t(std::uint16_t)>& port = {});

// The seven places, without a key, and `beside` after them with its own.
// The environment variable QUENDRAL_SERVER_PORTS moves places to other
// ports of the loopback host, as "11434=41000,8000=41001" (a server run
// beside another on its port).
inline constexpr const char* kServerPortsVariable = "QUENDRAL_SERVER_PORTS";
std::vector<FoundServer> discover_local_servers(const std::optional<ConfiguredServer>& beside = std::nullopt);

// The configured server of `search` when none of the seven places (as
// moved) is that server (same_server): an OpenAI-style server at
// `meaning_url` for the engine "openai", else an Ollama there or at
// Ollama's address here. None for "openai" without an address.
std::optional<ConfiguredServer> configured_server_beside(const SearchConfig& search);

// The moves of QUENDRAL_SERVER_PORTS: each "from=to" pair of ports between
// commas; a pair that is not two ports from 1 to 65535 is left out.
std::map<std::uint16_t, std::uint16_t> moved_server_ports(std::string_view text);
// The moves QUENDRAL_SERVER_PORTS names now.
std::map<std::uint16_t, std::uint16_t> server_port_moves();

// A typed address in four readings (Ollama at its root, Lemonade under
// "/api/v1", LM Studio under "/v1", an OpenAI-style server as typed); the
// first server found.
std::optional<FoundServer> probe_server_url(const std::string& url, const std::optional<std::string>& key);

// Every candidate at once; the servers found in candidate order, one per
// origin (scheme and host with port).
std::vector<FoundServer> probe_candidates(const std::vector<ServerCandidate>& candidates,
                                          const std::optional<std::string>& key);

// One place.
std::optional<FoundServer> probe_server(const ServerCandidate& candidate, const std::optional<std::string>& key);

// The text of `url` up to its third "/"; the whole text with fewer.
std::string server_origin(const std::string& url);

}  // namespace quendral
