#pragma once
// Joining a relative path found inside a file (a reference, a link in a
// document) to the folder it is relative to, so that it can never reach
// outside that folder.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quendral {

// `base` joined with `relative` split at "/" and "\", leading separators
// dropped and empty and "." parts skipped. None when the text is empty, has
// a ".." part anywhere, names the base itself, or names nothing that exists.
std::optional<std::filesystem::path> join_relative_path_safely(const std::filesystem::path& base,
                                                               std::string_view relative);

}  // namespace quendral
