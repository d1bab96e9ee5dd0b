#pragma once
// The maker of meaning vectors, built from [search]: the built-in model run
// in this process, or a model server (Ollama or a server with the OpenAI
// API) reached over HTTP. The key that names the engine's model is kept
// with the stored vectors.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/search_config.h"

namespace quendral {

class HttpClient;
class MeaningPool;
struct BuiltinEncoder;

// The HTTP client of one server, made by its first request and shared by
// every copy of the record.
struct ServerClientSlot {
  std::once_flag made;
  std::unique_ptr<HttpClient> client;
  ServerClientSlot();
  ~ServerClientSlot();
};

struct ModelServer {
  std::string url;  // base URL without trailing "/"
  std::string model;
  std::optional<std::string> key;  // the bearer key, read from the environment
  bool openai = false;
  std::shared_ptr<ServerClientSlot> client = std::make_shared<ServerClientSlot>();
};

// The built-in encoder when `builtin` is set (its work runs on `pool`),
// else the model server.
struct MeaningEngine {
  ModelServer server;
  std::shared_ptr<const BuiltinEncoder> builtin;
  std::shared_ptr<MeaningPool> pool;
};

// The built-in model's vectors have this many components.
inline constexpr std::size_t kBuiltinVectorWidth = 384;

inline constexpr std::uint16_t kOllamaPort = 11434;

// Ollama's usual address on this machine, "http://localhost:11434", its
// port moved as QUENDRAL_SERVER_PORTS moves the probed places (a stand-in
// run beside a real Ollama), so that every request to the usual address
// reaches the Ollama the look finds there.
std::string default_ollama_url();
inline constexpr std::string_view kBuiltinMeaningModelKey = "builtin:multilingual-e5-small@614241f6";

// The engine [search] asks for, or none when it cannot run with these
// settings. Contacts nothing.
std::shared_ptr<MeaningEngine> load_meaning_engine(const SearchConfig& config);
// The server record of [search]; never fails.
ModelServer model_server_from_config(const SearchConfig& config);
// "openai:NAME", or "ollama:NAME" with ":latest" when the last piece of the
// name after "/" has no tag.
std::string meaning_model_key(bool openai, std::string_view model);
// The key of the engine's model.
std::string engine_model_key(const MeaningEngine& engine);
// The built-in model's folder in the cache folder, or none without one.
std::optional<std::filesystem::path> builtin_meaning_model_dir();
// Writes an empty ".last-used" into the folder; errors are ignored.
void touch_last_used(const std::filesystem::path& folder);

}  // namespace quendral
