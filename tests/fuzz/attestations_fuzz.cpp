// Fuzzes the reading of an attestation file: a whole JSON value or JSON
// lines, envelopes with base64 payloads, bundles with certificates. It must
// never crash or recurse without bound, and every entry and issue it gives
// must name a line the text has.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/provenance/read_attestations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = quendral::provenance::read_attestation_text(text);
  if (auto* a = std::get_if<quendral::provenance::Attestation>(&read)) {
    if (a->entries.empty()) std::abort();
    const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const auto& entry : a->entries)
      if (entry.line && (*entry.line == 0 || *entry.line > lines)) std::abort();
    for (const auto& issue : a->issues)
      if (issue.line && (*issue.line == 0 || *issue.line > lines)) std::abort();
  }
  return 0;
}
