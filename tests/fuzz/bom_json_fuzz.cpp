// Fuzzes the reading of a JSON bill of materials: parse, nesting limit and
// ingest. It must never crash, recurse without bound or make relations
// that name no item or join an item to itself; and the ingest straight from
// the text must read every bill as the ingest of its value tree does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/bom/bom_json.h"
#include "core/bom/ingest_bom.h"

namespace {

using namespace quendral::bom;

bool same_items(const BomDocument& a, const BomDocument& b) {
  if (a.items.size() != b.items.size()) return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const BomItem& x = a.items[i];
    const BomItem& y = b.items[i];
    if (x.kind != y.kind || x.name != y.name || x.bom_ref != y.bom_ref || x.declared_bom_ref != y.declared_bom_ref ||
        x.version != y.version || x.purl != y.purl || x.component_type != y.component_type || x.crypto != y.crypto ||
        x.occurrences != y.occurrences)
      return false;
  }
  return a.spec_version == b.spec_version && a.serial_number == b.serial_number && a.timestamp == b.timestamp &&
         a.properties == b.properties && a.relations == b.relations && a.issues == b.issues;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = read_bom_json(std::string(text), "fuzz.cdx.json");
  if (auto* doc = std::get_if<BomDocument>(&read)) {
    if (doc->items.empty()) std::abort();
    for (const auto& r : doc->relations)
      if (r.from >= doc->items.size() || r.to >= doc->items.size() || r.from == r.to) std::abort();
    auto tree = ingest_bom(nlohmann::json::parse(text), false, "fuzz.cdx.json");
    const auto* other = std::get_if<BomDocument>(&tree);
    if (!other || !same_items(*doc, *other)) std::abort();
  }
  return 0;
}
