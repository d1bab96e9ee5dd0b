#pragma once
// The last commit of each entry of a folder at a revision: the folder's
// entries are listed first, then git's log is read only until every entry
// has its commit, within 5,000 commits and the log time limit.

#include <filesystem>
#include <string>

#include "core/base/result.h"
#include "core/vcs/records.h"

namespace quendral::vcs {

// `path` is the folder inside the repository, "" for the top.
Result<PathHistory> git_path_history(const std::filesystem::path& repo, const std::string& rev,
                                     const std::string& path);

}  // namespace quendral::vcs
