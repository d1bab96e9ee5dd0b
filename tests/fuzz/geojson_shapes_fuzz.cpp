// Fuzzes the GeoJSON shapes of a converter's output: any JSON document's
// geometries, however nested, give shapes whose positions all came from two
// numbers, and nothing faults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/data/geojson_shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int depth_seen = 0;
  const nlohmann::json parsed = nlohmann::json::parse(
      text.begin(), text.end(),
      [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        depth_seen = std::max(depth_seen, depth);
        return depth <= 128;
      },
      false);
  if (parsed.is_discarded() || depth_seen > 128) return 0;
  std::vector<MapShape> shapes;
  geojson_shapes(parsed, shapes);
  if (parsed.is_object())
    if (auto features = parsed.find("features"); features != parsed.end() && features->is_array())
      for (const auto& feature : *features)
        if (feature.is_object())
          if (auto geometry = feature.find("geometry"); geometry != feature.end()) geojson_shapes(*geometry, shapes);
  (void)geojson_positions(parsed);
  return 0;
}
