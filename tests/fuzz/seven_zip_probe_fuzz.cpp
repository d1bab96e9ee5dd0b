// Fuzzes the look at a 7z archive's start and next header: any bytes, as a
// whole archive and as a next header alone. It must never crash, hang or
// read past its input, and what it finds stays within what the input holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/indexer/seven_zip_probe.h"

namespace {

void check(const std::optional<quendral::SevenZipHeaderFacts>& facts, std::size_t size) {
  if (!facts) return;
  std::size_t ids = 0;
  for (const auto& folder : facts->folders) {
    for (const auto& id : folder.coder_ids) ids += id.size();
    if (folder.coder_ids.empty()) std::abort();
  }
  if (ids > size) std::abort();
  (void)quendral::is_encrypted_7z(facts->folders);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(quendral::probe_7z_bytes(bytes), size);
  check(quendral::read_7z_next_header(bytes), size);
  return 0;
}
