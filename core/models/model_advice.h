#pragma once
// Which models suit this machine, from the last look for model servers and
// the [search] settings: the hardware verdict, the advice to install
// Ollama, the Ask model to recommend, and the configured server among
// those found. Pure: no network, no files; sentences come filled in.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/search_config.h"
#include "core/models/model_servers.h"

namespace quendral {

struct OllamaAdvice {
  std::string text;     // the advice without its install instruction
  std::string rest;     // what follows `text` in the whole sentence
  std::string command;  // "pkg install ollama"
  bool operator==(const OllamaAdvice&) const = default;
};

struct MachineAdvice {
  std::string meaning_model;  // "bge-m3", or empty for the built-in model
  std::string chat_model;     // "qwen3:4b", "qwen3:8b" or "qwen3:14b"
  std::string why;
  std::optional<OllamaAdvice> ollama;
  std::optional<ServerKind> server_kind;  // Ollama when there is a card
};

enum class ModelKind { embedding, chat };

MachineAdvice machine_advice(const GpuInfo& machine, std::size_t servers_found);

// None without a card, with a server answering, or a card known to have
// less than 4 GB.
std::optional<OllamaAdvice> ollama_speed_advice(const GpuInfo& machine, std::size_t servers_found);

// The ask_model value to recommend: a chat model of the configured server
// when one is usable, else "builtin:qwen3-1.7b" (also without a look).
std::string machine_model_advice(const SearchConfig& search, const LookResult* look);

// `meaning_url`; empty for "openai" without one; else Ollama's address here.
std::string configured_server_url(const SearchConfig& search);

// The usable servers of the look that are the configured one (only Ollama
// when meaning_engine is "builtin").
std::vector<std::pair<const FoundServer*, bool>> servers_for_config(const SearchConfig& search, const LookResult& look);

// A model of one server for chat or embeddings: one whose lower-cased name
// begins with, else contains, `wanted`; else the same for "qwen" (chat) or
// "bge-m3" then "nomic" (embeddings); else the first that can; none.
std::optional<std::string> pick_server_model(const std::vector<ServerModel>& models, ModelKind kind,
                                             std::string_view wanted);

// The same host part, or both on this machine with the same port.
bool same_server(std::string_view a, std::string_view b);

}  // namespace quendral
