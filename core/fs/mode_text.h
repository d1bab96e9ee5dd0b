#pragma once
// Permission values as the user writes and reads them: a change in the form
// chmod takes (octal or symbolic), and the letters shown for a mode.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// The new permission value (low twelve bits) that `text` makes of `current`.
// Octal replaces the whole value ("644", "4755"; at most four digits).
// Symbolic clauses ("u+x,go-w", "a=r", "+X", "g+s", "+t") are applied left
// to right. A text chmod would not take gives an invalid-input error whose
// text is the rendered "attrs.bad_mode".
Result<std::uint32_t> parse_mode(std::string_view text, std::uint32_t current, bool is_folder);

// "rw-r--r--" for 0644; with any of setuid, setgid or sticky set the octal
// value leads: "4755 rwxr-xr-x".
std::string mode_string(std::uint32_t mode);

}  // namespace quendral
