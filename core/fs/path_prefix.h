#pragma once
// Component-wise path prefix test: "/a/b" begins with "/a" but not with "/a/bc".

#include <filesystem>

namespace quendral {

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

}  // namespace quendral
