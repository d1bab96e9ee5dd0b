#pragma once
// What a look for model servers finds: the servers that answered with their
// models, where each runs its models, and the machine's memory and
// graphics card. Plain values, shared read-only once made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

// In the order of their display names' table.
enum class ServerKind : std::uint8_t { Ollama = 0, Lemonade, LMStudio, LlamaCpp, Jan, LocalAI, OpenAI };

// "Ollama", "Lemonade", "LM Studio", "llama.cpp", "Jan", "LocalAI", "OpenAI API".
std::string_view server_kind_name(ServerKind kind);
// "ollama" for Ollama, "openai" for every other kind.
std::string_view server_kind_api(ServerKind kind);

struct ServerModel {
  std::string name;  // as the server wrote it
  std::optional<double> params_billions;
  std::optional<std::uint64_t> context;  // tokens
  bool embeds = false;
  bool chats = false;
  bool operator==(const ServerModel&) const = default;
};

struct FoundServer {
  std::string url;  // the base address, no trailing "/"
  std::string api;  // the value meaning_engine takes for it
  std::vector<ServerModel> models;  // in the server's order
  ServerKind kind = ServerKind::Ollama;
  bool operator==(const FoundServer&) const = default;
};

enum class GpuVendor : std::uint8_t { NVIDIA, AMD, Intel };

struct GpuCard {
  std::string name;
  GpuVendor vendor = GpuVendor::NVIDIA;
  std::optional<std::uint64_t> vram_gb;
  bool operator==(const GpuCard&) const = default;
};

struct GpuInfo {
  std::uint64_t ram_gb = 0;  // whole GiB, rounded up; 0: not known
  std::optional<GpuCard> gpu;
  bool npu = false;  // an AMD NPU that a Lemonade server reports
  bool operator==(const GpuInfo&) const = default;
};

// Where a server runs its loaded models.
inline constexpr std::uint8_t kRatedCpu = 0;
inline constexpr std::uint8_t kRatedGpu = 1;
inline constexpr std::uint8_t kRatedUnknown = 2;

struct LookResult {
  std::vector<FoundServer> servers;   // in probe order
  std::vector<std::uint8_t> ratings;  // one per server
  GpuInfo machine;
};

// The servers to use, each with whether it surely runs on the card: those
// rated on the card, and those not known when the machine has a card or an
// NPU; the sure ones first, probe order kept among equals.
std::vector<std::pair<const FoundServer*, bool>> usable_servers(const LookResult& look);

}  // namespace quendral
