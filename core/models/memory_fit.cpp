/*
 * Estimates the bytes a model takes once loaded and says where they fit. The weights' size comes
 * first, then the cost of a working context is added when the bytes per token are known, and the
 * sum is compared with the card and then with the RAM. Sums and products saturate at the largest
 * 64-bit value, so an absurd size reads as too big instead of wrapping round to one that fits.
 */
#include "core/models/memory_fit.h"

#include "core/models/gpus.h"

namespace quendral {
namespace {

constexpr std::uint64_t kWorkingContext = 4096;
constexpr std::uint64_t kGiB = 1ull << 30;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

// The weights' bytes: the tensors' sum when every one has a size, else the
// record's total.
std::uint64_t weight_bytes(const ModelFacts& facts) {
  std::uint64_t sum = 0;
  for (const TensorEntry& t : facts.tensors) {
    // One tensor without a size, or a sum past 64 bits, discards the partial sum, which would
    // understate the need.
    if (!t.bytes || __builtin_add_overflow(sum, *t.bytes, &sum)) return facts.total_bytes;
  }
  // An empty tensor list sums to 0 and takes the record's total too.
  return sum > 0 ? sum : facts.total_bytes;
}

// Whether `need` bytes fit within `gb` GiB.
bool fits(std::uint64_t need, std::uint64_t gb) { return need <= saturating_mul(gb, kGiB); }

Message fit_text(std::uint64_t need, const MachineMemory& m) {
  const std::string ram = std::to_string(m.ram_gb);
  if (m.gpu) {
    if (fits(need, m.gpu->gb))
      return Message("local_models.fits_gpu", {{"gpu", m.gpu->name}, {"gb", std::to_string(m.gpu->gb)}});
    // RAM of 0 means unknown, so it must not lead to "too big". With 10 GiB needed and an 8 GB
    // card, 32 GB of RAM gives fits_ram_not_gpu and 8 GB gives too_big.
    if (m.ram_gb != 0 && !fits(need, m.ram_gb)) return Message("local_models.too_big", {{"ram", ram}});
    if (m.ram_gb == 0) return Message("local_models.fits_unknown");
    return Message("local_models.fits_ram_not_gpu",
                   {{"ram", ram}, {"gpu", m.gpu->name}, {"gb", std::to_string(m.gpu->gb)}});
  }
  if (m.ram_gb == 0) return Message("local_models.fits_unknown");
  if (!fits(need, m.ram_gb)) return Message("local_models.too_big", {{"ram", ram}});
  return Message("local_models.fits_ram", {{"ram", ram}});
}

}  // namespace

const MachineMemory& machine_memory() {
  static const MachineMemory learned = [] {
    const GpuInfo devices = detect_gpus();
    MachineMemory m;
    m.ram_gb = devices.ram_gb;
    if (devices.gpu && devices.gpu->vram_gb) m.gpu = MachineMemory::Card{devices.gpu->name, *devices.gpu->vram_gb};
    return m;
  }();
  return learned;
}

std::vector<FactRow> memory_fit_lines(const ModelFacts& facts) {
  // Tested before machine_memory(), so a model of unknown size does not set off the hardware
  // detection.
  if (weight_bytes(facts) == 0) return {};
  return memory_fit_lines(facts, machine_memory());
}

std::vector<FactRow> memory_fit_lines(const ModelFacts& facts, const MachineMemory& machine) {
  const std::uint64_t weights = weight_bytes(facts);
  if (weights == 0) return {};
  const std::uint64_t context = facts.context_length ? std::min(*facts.context_length, kWorkingContext) : kWorkingContext;
  std::uint64_t need = weights;
  Message memory;
  if (facts.kv_bytes_per_token) {
    // With 4 GiB of weights and 1 MiB per token, 4096 tokens add 4 GiB; the 8 GiB still fit an 8
    // GB card, since fits() accepts equality.
    need = saturating_add(weights, saturating_mul(context, *facts.kv_bytes_per_token));
    memory = Message("local_models.memory_context",
                     {message_arg("size", size_message(need)), {"tokens", std::to_string(context)}});
  } else {
    memory = Message("local_models.memory_value", {message_arg("size", size_message(weights))});
  }
  return {{Message("local_models.memory"), std::move(memory)},
          {Message("local_models.here"), fit_text(need, machine)}};
}

}  // namespace quendral
