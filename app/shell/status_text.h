#pragma once
// The display form of a status-line text: its first non-blank line,
// trimmed, with an operating-system error description put in the user's
// words ("config.toml: Permission denied (os error 13)" shows
// "config.toml: No permission").

#include <string>
#include <string_view>

namespace quendral {

std::string status_line_text(std::string_view text);

}  // namespace quendral
