#pragma once
// This machine's memory and graphics card, as far as they can be learned:
// the memory from the system, the card from nvidia-smi. Runs an outside
// program and may take a moment; never fails (what it cannot learn stays
// empty).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

struct GraphicsCard {
  std::string name;
  std::uint64_t gb = 0;       // its memory in whole GiB, rounded up
  bool memory_known = false;
};

struct MachineDevices {
  std::uint64_t ram_gb = 0;  // physical memory in whole GiB, rounded up; 0: not known
  std::optional<GraphicsCard> gpu;
};

MachineDevices detect_gpus();

// The first card of nvidia-smi's "--query-gpu=name,memory.total
// --format=csv,noheader,nounits" output (memory in MiB).
std::optional<GraphicsCard> card_of_nvidia_smi(std::string_view output);

}  // namespace quendral
