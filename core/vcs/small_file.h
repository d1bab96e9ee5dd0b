#pragma once
// The small files a version-control system keeps beside a work tree
// (".hg/branch", ".jj/repo/store/git_target"), read as text.

#include <filesystem>
#include <string>

namespace quendral::vcs {

// The file's text, at most 1 MiB; empty when it is missing, unreadable or
// not UTF-8.
std::string read_small_text(const std::filesystem::path& path);

}  // namespace quendral::vcs
