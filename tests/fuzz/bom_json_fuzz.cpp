// Fuzzes the reading of a JSON bill of materials: parse, nesting limit and
// ingest. It must never crash, recurse without bound or make relations
// that name no item or join an item to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/bom/bom_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = quendral::bom::read_bom_json(text, "fuzz.cdx.json");
  if (auto* doc = std::get_if<quendral::bom::BomDocument>(&read)) {
    if (doc->items.empty()) std::abort();
    for (const auto& r : doc->relations)
      if (r.from >= doc->items.size() || r.to >= doc->items.size() || r.from == r.to) std::abort();
  }
  return 0;
}
