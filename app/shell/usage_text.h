#pragma once
// The fixed texts of -h/--help and -V/--version. They are printed before
// anything else of the program is set up, so this header pulls in nothing.

#include <string_view>

namespace quendral {

// The usage text without its final line break (it is not translated).
std::string_view usage_text();

// "quendral 2.34.0", without a line break.
std::string_view version_line();

}  // namespace quendral
