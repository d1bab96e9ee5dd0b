#pragma once
// The numbers that version-control tools print: unsigned decimals with one
// optional leading "+", read strictly.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral::vcs {

// One optional "+", then one or more ASCII digits and nothing else, within
// 64 bits; none for anything else (an empty text, a lone "+", a "-").
std::optional<std::uint64_t> unsigned_decimal(std::string_view text);

}  // namespace quendral::vcs
