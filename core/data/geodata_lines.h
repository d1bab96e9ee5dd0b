#pragma once
// What GDAL reported of a geodata file as the lines of its properties, and
// the number texts of geodata: decimals, extents and distances.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/data/gdal_answers.h"
#include "core/places/fact_row.h"

namespace quendral {

std::vector<FactRow> geodata_fact_lines(const GdalFacts& facts);

// "geo.points", "geo.lines", "geo.areas", "geo.mixed", or none for a layer
// without shapes.
std::optional<std::string_view> geometry_kind_key(std::string_view type);

// At most `decimals` decimals (ties to even), trailing zeros and point
// dropped, digits localised.
std::string format_decimal(double value, std::uint16_t decimals);

// "west, south – east, north", with 5 decimals in degrees, else 2.
std::string extent_text(const std::array<double, 4>& box, bool in_degrees);

// A count in the UI language's digits.
std::string localized_count(std::uint64_t n);

// "850 m", "12.3 km", "123 km".
Message distance_text(double metres);

}  // namespace quendral
