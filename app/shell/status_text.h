#pragma once
// The display form of a status-line text: its first non-blank line,
// trimmed, with an operating-system error description put in the user's
// words ("config.toml: Permission denied (os error 13)" shows "config.toml:
// No permission"), its other control characters as their pictures. A
// message that names a file puts the name in with its pictures, so that a
// line feed in a name does not cut the message.

#include <string>
#include <string_view>

namespace quendral {

std::string status_line_text(std::string_view text);

}  // namespace quendral
