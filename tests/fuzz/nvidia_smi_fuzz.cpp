// Fuzzes the reader of nvidia-smi's first line ("name, MiB"): any output
// gives no card, or a card whose name is valid UTF-8 without the line's
// comma or line break, with its memory in whole GiB rounded up.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/utf8.h"
#include "core/models/gpus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  const auto card = card_of_nvidia_smi(output);
  const std::string_view first = output.substr(0, output.find('\n'));
  if (card.has_value() != (first.find(',') != std::string_view::npos)) std::abort();
  if (!card) return 0;
  if (!is_valid_utf8(card->name) || card->name.find(',') != std::string::npos ||
      card->name.find('\n') != std::string::npos || card->vendor != GpuVendor::NVIDIA)
    std::abort();
  if (card->vram_gb && *card->vram_gb > (UINT64_MAX >> 10) + 1) std::abort();
  return 0;
}
