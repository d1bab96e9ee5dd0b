#pragma once
// The size of a model as model servers write it ("8.2B", "567M").

#include <optional>
#include <string_view>

namespace quendral {

// Billions of parameters: "8.2B" → 8.2, "567M" → 0.567 (white space around
// and case aside); none for anything else or for 0.
std::optional<double> parse_parameter_size(std::string_view text);

}  // namespace quendral
