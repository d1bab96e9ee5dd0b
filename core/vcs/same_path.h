#pragma once
// Two paths compared component by component: repeated and trailing
// separators do not count, nothing is resolved.

#include <filesystem>

namespace quendral::vcs {

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quendral::vcs
