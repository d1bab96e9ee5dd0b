#pragma once
// Hand-off of a file or web address to the desktop's default application.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"

namespace quendral {

// Opens `target` (a path or a web address) with the system opener, started
// detached (spawn_detached): its early failure comes back as the error.
Status open_with_system(const std::string& target);

// The opener: termux-open under Termux when it is installed, else "xdg-open"
// as a bare name, found on PATH when it starts (inside a Flatpak sandbox the
// sandbox's own, which hands the target to the desktop portal).
std::string system_opener_program(bool termux, const std::optional<std::filesystem::path>& termux_open);

}  // namespace quendral
