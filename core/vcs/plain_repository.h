#pragma once
// A plain git repository found without starting git, for the status behind
// the panels' marks: a ".git" folder (neither a link nor a file) at or
// above the folder, on the same file system, owned by this user as its work
// tree is, whose own configuration names no content filter, include, work
// tree or bare setting. Whatever git would find otherwise - its location
// variables set, a Jujutsu store, a sandbox, a folder inside a git folder -
// is none here, and git is asked.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quendral::vcs {

// The places as `git rev-parse --show-toplevel --absolute-git-dir
// --git-common-dir` run in the folder prints them.
struct PlainRepository {
  std::filesystem::path top;         // the work tree, every link resolved
  std::filesystem::path git_dir;     // top / ".git"
  std::filesystem::path common_dir;  // the git folder relative to the folder
};

std::optional<PlainRepository> find_plain_repository(const std::filesystem::path& folder);

// A repository's own configuration leaves nothing for git to follow or to
// run: it names no filter, include or work tree, and no bare setting but
// "bare = false" (letter case and blanks aside).
bool plain_repository_config(std::string_view text);

}  // namespace quendral::vcs
