#pragma once
// The changelog page of the documentation, built into the program so that
// nothing is read at run time.

#include <string_view>

namespace quendral {

std::string_view changelog_text();

}  // namespace quendral
