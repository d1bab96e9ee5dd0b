#pragma once
// Whether a path lies in a repository's read-only place: one of its
// components is exactly "@history", "@branches" or "@worktrees". The shell,
// the commands, the file operations, the jobs and the search store treat
// such paths as places of a repository, never as folders on disk.

#include <filesystem>

namespace quendral::vcs {

bool is_in_git_place(const std::filesystem::path& path);

}  // namespace quendral::vcs
