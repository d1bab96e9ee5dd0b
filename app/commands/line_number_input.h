#pragma once
// A line number as the go-to-line prompts take it: white space around it,
// an optional leading "+", then decimal digits. Nothing for anything else
// (a sign alone, a "-", other characters, a number too large).

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral {

std::optional<std::uint64_t> typed_line_number(std::string_view text);

}  // namespace quendral
