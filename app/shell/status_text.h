#pragma once
// The display form of a status-line text: the text trimmed, with an
// operating-system error description put in the user's words
// ("config.toml: Permission denied (os error 13)" shows "config.toml: No
// permission"), on its one line: every control character, a line feed in a
// file name or between the lines of a tool's report alike, shows as its
// picture, so that no message is cut inside a name it holds.

#include <string>
#include <string_view>

namespace quendral {

std::string status_line_text(std::string_view text);

}  // namespace quendral
