// Fuzzes the XML reader of bills of materials: markup, references, the
// document-type refusal, the depth limit and the mapping onto the JSON
// shape. It must never crash, expand anything or recurse without bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/bom/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = quendral::bom::read_bom_xml(text, "fuzz.cdx.xml");
  if (auto* doc = std::get_if<quendral::bom::BomDocument>(&read)) {
    if (doc->items.empty() || !doc->from_xml) std::abort();
    for (const auto& r : doc->relations)
      if (r.from >= doc->items.size() || r.to >= doc->items.size()) std::abort();
  }
  return 0;
}
