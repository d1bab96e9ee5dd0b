#pragma once
// The version a release endpoint's answer names.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// For an HTTP status of 2xx: "tag_name" of the JSON object in `body`, a
// string, with its leading "v"s removed. None for anything else.
std::optional<std::string> release_tag(long status, std::string_view body);

}  // namespace quendral
