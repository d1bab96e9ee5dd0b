// Fuzzes the tracker-module reader on the input as a module's bytes: it
// ends without a fault, keeps at most 256 names, and its texts are
// printable ASCII.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/pictures/tracker_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const auto facts = tracker_module_facts_of(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!facts) return 0;
  if (facts->sample_names.size() > 256) std::abort();
  for (const std::string& name : facts->sample_names)
    for (const char c : name)
      if (c < 0x20 || c > 0x7E) std::abort();
  (void)module_facts_lines(*facts);
  return 0;
}
