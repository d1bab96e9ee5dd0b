#include "core/models/gpus.h"

#include <charconv>

#include "core/models/model_deletion.h"
#include "core/platform/child_process.h"
#include "core/text/white_space.h"

namespace quendral {

std::optional<GraphicsCard> card_of_nvidia_smi(std::string_view output) {
  const std::string_view line = output.substr(0, output.find('\n'));
  const std::size_t comma = line.rfind(',');
  if (comma == std::string_view::npos) return std::nullopt;
  GraphicsCard card;
  card.name = std::string(trim_white_space(line.substr(0, comma)));
  if (card.name.empty()) return std::nullopt;
  const std::string_view mib = trim_white_space(line.substr(comma + 1));
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(mib.data(), mib.data() + mib.size(), value);
  if (ec == std::errc() && end == mib.data() + mib.size() && value > 0) {
    card.gb = (value + 1023) / 1024;
    card.memory_known = true;
  }
  return card;
}

MachineDevices detect_gpus() {
  MachineDevices found;
  found.ram_gb = machine_memory_gib();
  if (auto out = run_capture("nvidia-smi", {"--query-gpu=name,memory.total", "--format=csv,noheader,nounits"}, 10,
                             64 * 1024))
    found.gpu = card_of_nvidia_smi(*out);
  return found;
}

}  // namespace quendral
