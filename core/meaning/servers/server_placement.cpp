/*
 * Finds out whether models run on a graphics card, an NPU or the processor, from what the servers
 * report about themselves. detect_gpus settles what the machine has; its result decides whether
 * rate_server and server_cpu_advice have anything to ask. Both of these read the loaded models
 * through loaded_models, the first to reduce them to one rating, the second to find an entry worth
 * a message. Members of an unexpected kind are treated as absent, so a strange reply weakens the
 * answer instead of throwing.
 */
#include "core/meaning/servers/server_placement.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/base/ascii_case.h"
#include "core/meaning/servers/server_requests.h"
#include "core/platform/http_post.h"

namespace quendral {
namespace {

// Each limit holds for one request, as every probe below makes a client of its own.
constexpr std::chrono::milliseconds kSystemInfoTimeout{3000};
constexpr std::chrono::milliseconds kPlacementTimeout{2000};
constexpr std::chrono::milliseconds kCpuAdviceTimeout{3000};
constexpr const char* kOllamaGpuPage = "https://docs.ollama.com/gpu";

const nlohmann::json* object_member(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

// Drops the fraction, so 23.9 gives 23. The negated test also catches NaN, and the second test,
// whose literal rounds to 2^64 as a double, caps values whose cast would be undefined.
std::uint64_t whole_gib(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// The models an Ollama (/api/ps) or a Lemonade (/health) has loaded, as it
// lists them; none when it does not answer with a list.
std::optional<nlohmann::json> loaded_models(const FoundServer& server, std::chrono::milliseconds timeout) {
  const bool ollama = server.kind == ServerKind::Ollama;
  const auto client = new_http_agent(timeout);
  auto reply = get_server_json(*client, server.url + (ollama ? "/api/ps" : "/health"), std::nullopt);
  const nlohmann::json* list = reply ? object_member(*reply, ollama ? "models" : "all_models_loaded") : nullptr;
  // An empty list passes, which keeps "nothing loaded" apart from "no usable answer".
  if (!list || !list->is_array()) return std::nullopt;
  // Copied out, since `list` points into `reply`, which ends with this function.
  return *list;
}

// Rating from a list of loaded models: empty 2, any on the card 1, else 0.
template <typename OnCard>
std::uint8_t rating_of(const std::optional<nlohmann::json>& list, OnCard on_card) {
  // Without an answer or a loaded model nothing shows where a model would run, so the rating stays
  // open.
  if (!list || list->empty()) return kRatedUnknown;
  // One hit decides: "size_vram" values of 0 and 4096 rate the server as on the card.
  for (const nlohmann::json& entry : *list)
    if (on_card(entry)) return kRatedGpu;
  return kRatedCpu;
}

}  // namespace

bool model_in_vram(const nlohmann::json& entry) {
  const nlohmann::json* size = object_member(entry, "size_vram");
  if (!size) return false;
  if (size->is_number_unsigned()) return size->get<std::uint64_t>() != 0;
  return size->is_number_integer() && size->get<std::int64_t>() > 0;
}

bool model_on_accelerator(const nlohmann::json& entry) {
  const nlohmann::json* device = object_member(entry, "device");
  // A missing or non-text device counts as not accelerated, while names other than "cpu", such as
  // "npu", count as accelerated.
  return device && device->is_string() && !ascii_equal_any_case(device->get<std::string>(), "cpu");
}

// The machine's own findings come first. Lemonade's word replaces the NPU flag when it is a
// boolean, but its AMD card is taken only where no card was found.
GpuInfo detect_gpus(const std::vector<FoundServer>& servers, const GpuSources& sources) {
  GpuInfo found = detect_gpus(sources);
  for (const FoundServer& server : servers) {
    if (server.kind != ServerKind::Lemonade) continue;
    const auto client = new_http_agent(kSystemInfoTimeout);
    const auto info = get_server_json(*client, server.url + "/system-info", std::nullopt);
    const nlohmann::json* devices = info ? object_member(*info, "devices") : nullptr;
    // Every way out of the loop body after the kind test is a break, so a second Lemonade is not
    // asked even when the first one fails.
    if (!devices) break;
    if (const nlohmann::json* npu = object_member(*devices, "amd_npu"))
      if (const nlohmann::json* available = object_member(*npu, "available"); available && available->is_boolean())
        found.npu = available->get<bool>();
    const nlohmann::json* cards = object_member(*devices, "amd_gpu");
    if (found.gpu || !cards || !cards->is_array()) break;
    for (const nlohmann::json& card : *cards) {
      const nlohmann::json* available = object_member(card, "available");
      if (!available || *available != true) continue;
      // The name is a stopgap for a card that reports none; the memory stays unknown unless
      // "vram_gb" is a number.
      GpuCard amd{"AMD Radeon", GpuVendor::AMD, std::nullopt};
      if (const nlohmann::json* name = object_member(card, "name"); name && name->is_string()) amd.name = name->get<std::string>();
      if (const nlohmann::json* vram = object_member(card, "vram_gb"); vram && vram->is_number())
        amd.vram_gb = whole_gib(vram->get<double>());
      found.gpu = std::move(amd);
      break;
    }
    break;
  }
  return found;
}

std::uint8_t rate_server(const FoundServer& server, bool graphics_card, bool npu) {
  // Comes before the kind test, so that on a machine with neither, a server that cannot be asked
  // is rated 0 and not 2.
  if (!graphics_card && !npu) return kRatedCpu;
  if (server.kind != ServerKind::Ollama && server.kind != ServerKind::Lemonade) return kRatedUnknown;
  const auto list = loaded_models(server, kPlacementTimeout);
  return server.kind == ServerKind::Ollama ? rating_of(list, model_in_vram) : rating_of(list, model_on_accelerator);
}

std::optional<Message> server_cpu_advice(const FoundServer& server, const GpuInfo& machine, const std::string& model) {
  // The card's name wins over the NPU in the message when the machine has both.
  std::string gpu;
  if (machine.gpu) gpu = machine.gpu->name;
  else if (machine.npu) gpu = "NPU";
  else return std::nullopt;
  if (server.kind == ServerKind::LMStudio) return Message("setup.cpu_lmstudio", {{"gpu", gpu}});
  if (server.kind != ServerKind::Ollama && server.kind != ServerKind::Lemonade) return std::nullopt;
  const bool ollama = server.kind == ServerKind::Ollama;
  const auto list = loaded_models(server, kCpuAdviceTimeout);
  if (!list) return std::nullopt;
  for (const nlohmann::json& entry : *list) {
    // Entries that are no objects are passed over, and the first one shown to run on the processor
    // ends the search.
    if (!entry.is_object()) continue;
    const nlohmann::json* name = object_member(entry, ollama ? "name" : "model_name");
    const std::string shown = name && name->is_string() ? name->get<std::string>() : model;
    if (ollama) {
      const nlohmann::json* vram = object_member(entry, "size_vram");
      // Stricter than the opposite of model_in_vram: a missing or fractional size gives no advice,
      // because only a written 0 proves that the model sits outside the card's memory.
      const bool in_memory = vram && ((vram->is_number_unsigned() && vram->get<std::uint64_t>() == 0) ||
                                      (vram->is_number_integer() && vram->get<std::int64_t>() == 0));
      if (in_memory) return Message("setup.cpu_ollama", {{"model", shown}, {"gpu", gpu}, {"url", kOllamaGpuPage}});
    } else {
      const nlohmann::json* device = object_member(entry, "device");
      if (device && device->is_string() && ascii_equal_any_case(device->get<std::string>(), "cpu"))
        return Message("setup.cpu_lemonade", {{"model", shown}, {"gpu", gpu}});
    }
  }
  return std::nullopt;
}

}  // namespace quendral
