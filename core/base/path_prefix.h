#pragma once
// Component-wise path tests: "/a/b" begins with "/a" but not with "/a/bc",
// and has the component "b" but not "a/b".

#include <filesystem>
#include <string_view>

namespace quendral {

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

// One of the path's components is exactly `name`.
bool has_component(const std::filesystem::path& path, std::string_view name);

}  // namespace quendral
