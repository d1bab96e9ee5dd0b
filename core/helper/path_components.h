#pragma once
// A path's components as the long-files rule compares them: the root, then
// each name; repeated and trailing separators and "." inside the path do not
// count ("/a//b/./c/" has the components "/", "a", "b", "c"). Nothing is
// resolved: ".." stays a component of its own.

#include <filesystem>
#include <string_view>
#include <vector>

namespace quendral::helper {

// Views into the path's own text.
std::vector<std::string_view> path_components(const std::filesystem::path& path);

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quendral::helper
