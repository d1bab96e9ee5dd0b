#pragma once
// Turning a typed path into an absolute one.

#include <filesystem>
#include <string_view>

namespace quendral {

// Trims white space (Unicode) from both ends; "~" alone is the home folder,
// "~/" or "~\" followed by more is that inside the home folder; any other
// text ("~name" too) is taken as it is. A relative result is joined to
// `base`; a blank text gives `base`. Without a home folder the part after
// "~" is taken as relative.
std::filesystem::path expand_tilde(const std::filesystem::path& base, std::string_view typed);

}  // namespace quendral
