/*
 * Finds out the machine's RAM and one graphics card for display. detect_gpus first takes the
 * memory from sysconf, then parses what nvidia-smi prints, and walks the PCI devices in sysfs only
 * when that yields no card. Failures on the way turn into empty values rather than errors, so a
 * caller gets whatever could be learned.
 */
#include "core/models/gpus.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "core/base/utf8.h"
#include "core/platform/child_process.h"
#include "core/platform/regular_file.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// The first line of a small sysfs attribute, such as "0x030000".
std::string attribute_of(const std::filesystem::path& file) {
  const auto opened = open_regular_file(file.string());
  if (!opened) return {};
  char buffer[64];
  const std::size_t n = read_file_at(*opened, 0, buffer, sizeof buffer);
  std::string_view line(buffer, n);
  // Without a newline, find gives npos and substr keeps all n bytes; the copy is needed because
  // the view points into the local buffer.
  return std::string(trim_white_space(line.substr(0, line.find('\n'))));
}

}  // namespace

std::uint64_t machine_memory_gib() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  const std::uint64_t bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  constexpr std::uint64_t gib = 1ull << 30;
  // Adding gib - 1 before dividing rounds up, so 31.3 GiB usable is told as 32.
  return (bytes + gib - 1) / gib;
}

std::optional<GpuCard> card_of_nvidia_smi(std::string_view output) {
  const std::string text = to_valid_utf8(output);
  std::string_view line(text);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t comma = line.find(',');
  // Text without a comma, such as an error message, gives no card.
  if (comma == std::string_view::npos) return std::nullopt;
  GpuCard card;
  card.name = std::string(trim_white_space(line.substr(0, comma)));
  card.vendor = GpuVendor::NVIDIA;
  std::string_view mib = trim_white_space(line.substr(comma + 1));
  // from_chars takes no leading plus sign.
  if (mib.starts_with('+')) mib.remove_prefix(1);
  std::uint64_t value = 0;
  const bool digits = !mib.empty() && std::all_of(mib.begin(), mib.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    const auto [end, ec] = std::from_chars(mib.data(), mib.data() + mib.size(), value);
    // Rounds MiB up to GiB: 24564 gives 23 and a remainder, so 24. A number too large for 64 bits
    // leaves the memory unset but keeps the card.
    if (ec == std::errc() && end == mib.data() + mib.size()) card.vram_gb = value / 1024 + (value % 1024 != 0);
  }
  return card;
}

std::optional<GpuCard> card_of_pci_devices(const std::filesystem::path& devices) {
  std::vector<std::filesystem::path> displays;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec))
    if (attribute_of(it->path() / "class").starts_with("0x03")) displays.push_back(it->path());
  // Directory order is unspecified; sorting by path keeps the choice the same between runs.
  std::sort(displays.begin(), displays.end());
  // A full pass for AMD comes first, so an AMD card wins over an Intel one at a lower address.
  for (const auto& device : displays)
    if (attribute_of(device / "vendor") == "0x1002") return GpuCard{"AMD Radeon", GpuVendor::AMD, std::nullopt};
  for (const auto& device : displays)
    if (attribute_of(device / "vendor") == "0x8086" && device.filename() != "0000:00:02.0")
      return GpuCard{"Intel Arc", GpuVendor::Intel, std::nullopt};
  return std::nullopt;
}

GpuInfo detect_gpus(const GpuSources& sources) {
  GpuInfo found;
  found.ram_gb = machine_memory_gib();
  if (auto out = run_capture(sources.nvidia_smi, {"--query-gpu=name,memory.total", "--format=csv,noheader,nounits"}, 10,
                             64 * 1024))
    found.gpu = card_of_nvidia_smi(*out);
  if (!found.gpu) found.gpu = card_of_pci_devices(sources.pci_devices);
  return found;
}

}  // namespace quendral
