/*
 * Gives each server kind its display name and API name, and picks from the results of a look the
 * servers worth using, the sure ones first.
 */
#include "core/models/model_servers.h"

#include <algorithm>
#include <array>

namespace quendral {

std::string_view server_kind_name(ServerKind kind) {
  static constexpr std::array<std::string_view, 7> kNames = {"Ollama", "Lemonade", "LM Studio", "llama.cpp",
                                                             "Jan",    "LocalAI",  "OpenAI API"};
  return kNames[static_cast<std::size_t>(kind) % kNames.size()];
}

std::string_view server_kind_api(ServerKind kind) { return kind == ServerKind::Ollama ? "ollama" : "openai"; }

// The result points into `look.servers`, so `look` must outlive it. A server of unknown rating
// counts only when the machine has a card or an NPU, and then with false; one rated on the CPU is
// left out.
std::vector<std::pair<const FoundServer*, bool>> usable_servers(const LookResult& look) {
  const std::size_t n = std::min(look.servers.size(), look.ratings.size());
  const bool hardware = look.machine.gpu.has_value() || look.machine.npu;
  std::vector<std::pair<const FoundServer*, bool>> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t r = look.ratings[i];
    if (r == kRatedGpu || (hardware && r == kRatedUnknown)) out.emplace_back(&look.servers[i], r == kRatedGpu);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second && !b.second; });
  return out;
}

}  // namespace quendral
