#pragma once
// A text taken apart into its lines.

#include <string_view>
#include <vector>

namespace quendral {

// The lines split at line feeds, each without a trailing carriage return;
// a line feed at the very end starts no further line.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace quendral
