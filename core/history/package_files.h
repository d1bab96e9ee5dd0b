#pragma once
// The system package that installed a file, asked of the package tool.

#include <filesystem>
#include <optional>
#include <string>

namespace quendral::history {

// The package's name when `pkg which` names exactly one word; none when pkg
// is missing, fails, is slow or answers otherwise.
std::optional<std::string> pkg_which(const std::filesystem::path& path);

}  // namespace quendral::history
