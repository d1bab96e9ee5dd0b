#pragma once
// A text as a JSON string: quotes, backslashes and control characters
// escaped, everything else (UTF-8 included) as it stands.

#include <string>
#include <string_view>

namespace quendral {

void append_json_string(std::string& out, std::string_view text);

}  // namespace quendral
