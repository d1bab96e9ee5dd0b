#pragma once
// The install line shown in a hint for an outside tool on the running
// system, when the system's package for it is known.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// For "7z" on Debian and its kin: "sudo apt install 7zip"; "gs" gives
// "sudo apt install ghostscript". None for a key without a Debian package,
// and none on other systems.
std::optional<std::string> tool_package_names(std::string_view tool);

}  // namespace quendral
