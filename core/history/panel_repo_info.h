#pragma once
// What a panel shows of its repository beside the entries: the last commit
// of each entry of a folder (or of each branch and commit of a place), and
// the copy of a file as a commit has it, for viewing.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/vcs/records.h"

namespace quendral::history {

// Entry name -> its last commit; none for an entry whose commit lies beyond
// what the log reads.
using LastCommits = std::map<std::string, std::optional<vcs::CommitSummary>>;

// The complete answers of plain folders and commits are kept, this many at most.
inline constexpr std::size_t kCachedLastCommits = 64;
// The largest file F3 shows from a commit.
inline constexpr std::uint64_t kPeekCap = 64ull << 20;

// The last commits of the entries the panel lists at `path`; none when
// there is nothing to show (no repository, a worktree list, a failure).
std::optional<std::shared_ptr<const LastCommits>> panel_repo_info(const std::filesystem::path& path);

// The file of a commit (`/r/@history/<commit>/dir/f`) written to the
// program's peek folder, which holds one such copy at a time.
Result<std::filesystem::path> peek_history_file(const std::filesystem::path& path);

// How many maps the cache holds now.
std::size_t cached_last_commits();

}  // namespace quendral::history
