#pragma once
// The worktrees of a repository as `git worktree list --porcelain -z`
// gives them, and their entries in the "@worktrees" place.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/history/place_listing.h"

namespace quendral::history {

struct WorktreeRecord {
  std::string folder;
  std::string head;
  std::optional<std::string> branch;  // without "refs/heads/"
  bool bare = false;
  bool locked = false;
  bool prunable = false;
  bool operator==(const WorktreeRecord&) const = default;
};

// The records in git's order; lines before the first "worktree" line and
// unknown lines are passed over.
std::vector<WorktreeRecord> parse_worktree_list(std::string_view text);

// The "@worktrees" entries of the repository at `repo_dir`, after "..".
// The worktree whose folder is the repository folder (both made canonical)
// is marked "* "; one whose folder cannot be made canonical never is.
Result<std::vector<FolderEntry>> worktree_entries(const std::filesystem::path& repo_dir,
                                                  const ListingRequest& request);

}  // namespace quendral::history
