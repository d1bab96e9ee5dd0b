#pragma once
// This machine's memory and graphics card, as far as the machine itself
// says: the memory from the system, the card from nvidia-smi, else from
// the display controllers of the PCI bus. Runs an outside program and may
// take a moment; never fails (what it cannot learn stays empty). What the
// model servers report on top is added by the look for model servers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/models/model_servers.h"

namespace quendral {

// Where the card is looked for; the tests point them at fakes.
struct GpuSources {
  std::string nvidia_smi = "nvidia-smi";
  std::filesystem::path pci_devices = "/sys/bus/pci/devices";
};

// Memory, and the card of nvidia-smi or else of the PCI bus; no NPU.
GpuInfo detect_gpus(const GpuSources& sources = {});

// The machine's memory in whole GiB, rounded up; 0 when it cannot be read.
std::uint64_t machine_memory_gib();

// The first line of nvidia-smi's "--query-gpu=name,memory.total
// --format=csv,noheader,nounits" output: the name before the first comma,
// the memory (MiB) after it when it is a number.
std::optional<GpuCard> card_of_nvidia_smi(std::string_view output);

// The first AMD display controller of the PCI bus ("AMD Radeon"), else the
// first Intel one that is not the integrated graphics at 0000:00:02.0
// ("Intel Arc"); memory not known.
std::optional<GpuCard> card_of_pci_devices(const std::filesystem::path& devices);

}  // namespace quendral
