#pragma once
// Where model servers run their models: the machine's card and memory with
// what a running Lemonade reports (its NPU, an AMD card), and each server's
// rating: 1 a loaded model runs on the card or NPU, 0 none does (or there
// is neither), 2 not known. Blocking, a few seconds at most.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/message.h"
#include "core/models/gpus.h"
#include "core/models/model_servers.h"

namespace quendral {

// detect_gpus of the machine, then the first Lemonade's "/system-info".
GpuInfo detect_gpus(const std::vector<FoundServer>& servers, const GpuSources& sources = {});

// Asks Ollama's "/api/ps" or Lemonade's "/health"; 0 without a request when
// there is neither card nor NPU.
std::uint8_t rate_server(const FoundServer& server, bool graphics_card, bool npu);

// An "/api/ps" entry whose "size_vram" is a whole number above 0.
bool model_in_vram(const nlohmann::json& entry);
// An "all_models_loaded" entry whose "device" is a text other than "cpu"
// (in any case).
bool model_on_accelerator(const nlohmann::json& entry);

// How to move a model that `server` runs on the processor onto the
// machine's card (or NPU), when there is one: Ollama's first "/api/ps"
// entry whose "size_vram" is the whole number 0, Lemonade's first "/health"
// entry on the device "cpu" (in any case), and LM Studio always, as it does
// not say. The entry's own name, else `model`. None without a card or NPU,
// for other servers, and when the server does not answer (3 s at most).
std::optional<Message> server_cpu_advice(const FoundServer& server, const GpuInfo& machine, const std::string& model);

}  // namespace quendral
