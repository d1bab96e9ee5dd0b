#pragma once
// Sizes as short texts. `format_size` is the compact form of the panels'
// size column and footers; `format_size_with_units` is the form used inside
// sentences and reports. The two are not interchangeable.

#include <cstdint>
#include <string>

namespace quendral {

// Exact bytes up to 99,999,999; above that a whole number directly followed
// by one of M, G, T, P, E (binary steps, one unit up each time the value
// reaches 10,000). At most eight characters, digits in the UI language.
std::string format_size(std::uint64_t bytes);

// Exact bytes and the "B" unit text below 10,240; above that binary units
// from KB to EB with one decimal below 100 and none from 100 on, a space and
// the unit text of the UI language ("10.0 KB", "512 MB").
std::string format_size_with_units(std::uint64_t bytes);

}  // namespace quendral
