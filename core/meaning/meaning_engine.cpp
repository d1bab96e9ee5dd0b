/*
 * Turns the search settings into an engine: either a server record, or the built-in encoder loaded
 * from the cache folder together with its worker pool. Whether `builtin` is set tells the two
 * apart, and engine_model_key chooses the key by it. A null engine means that the cache folder is
 * unknown or the encoder did not load.
 */
#include "core/meaning/meaning_engine.h"

#include <fstream>

#include "core/meaning/builtin_encoder.h"
#include "core/meaning/builtin_meaning_files.h"
#include "core/meaning/meaning_pool.h"
#include "core/meaning/servers/server_discovery.h"
#include "core/platform/http_post.h"
#include "core/platform/program_folders.h"

namespace quendral {

// Defined here because the header only declares HttpClient, and destroying the unique_ptr needs
// its full type.
ServerClientSlot::ServerClientSlot() = default;
ServerClientSlot::~ServerClientSlot() = default;

std::shared_ptr<MeaningEngine> load_meaning_engine(const SearchConfig& config) {
  if (config.meaning_engine == "ollama" || config.meaning_engine == "openai")
    return std::make_shared<MeaningEngine>(MeaningEngine{model_server_from_config(config), nullptr, nullptr});
  const auto folder = builtin_meaning_model_dir();
  if (!folder) return nullptr;
  auto encoder = load_builtin_encoder(*folder);
  if (!encoder) return nullptr;
  touch_last_used(*folder);
  auto engine = std::make_shared<MeaningEngine>();
  engine->builtin = std::move(*encoder);
  // Made after the encoder has loaded, so a failed load starts no threads.
  engine->pool = std::make_shared<MeaningPool>();
  return engine;
}

std::string default_ollama_url() {
  const auto moved = server_port_moves();
  const auto found = moved.find(kOllamaPort);
  // If the map moves 11434 to 21434, the address ends in :21434.
  return "http://localhost:" + std::to_string(found == moved.end() ? kOllamaPort : found->second);
}

ModelServer model_server_from_config(const SearchConfig& config) {
  ModelServer server;
  server.openai = config.meaning_engine == "openai";
  std::string_view url = config.meaning_url;
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  server.url = config.meaning_url.empty() && !server.openai ? default_ollama_url() : std::string(url);
  // An OpenAI server without a configured model keeps an empty name; only Ollama gets a default.
  if (!config.meaning_model.empty()) server.model = config.meaning_model;
  else if (!server.openai) server.model = "bge-m3";
  server.key = api_key_from_env(config.meaning_key_env);
  return server;
}

std::string meaning_model_key(bool openai, std::string_view model) {
  if (openai) return "openai:" + std::string(model);
  const std::size_t slash = model.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? model : model.substr(slash + 1);
  std::string key = "ollama:" + std::string(model);
  // Only the last piece is searched, since a colon before a slash can belong to a port:
  // host:5000/bge-m3 still gets ":latest", bge-m3:567m does not.
  if (last.find(':') == std::string_view::npos) key += ":latest";
  return key;
}

std::string engine_model_key(const MeaningEngine& engine) {
  if (engine.builtin) return std::string(kBuiltinMeaningModelKey);
  return meaning_model_key(engine.server.openai, engine.server.model);
}

std::optional<std::filesystem::path> builtin_meaning_model_dir() {
  const auto cache = platform_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "quendral" / "models" / "multilingual-e5-small-614241f6";
}

void touch_last_used(const std::filesystem::path& folder) {
  // A stream that cannot open sets its fail state and does not throw, so a missing folder is
  // passed over.
  std::ofstream out(folder / ".last-used", std::ios::binary | std::ios::trunc);
}

}  // namespace quendral
