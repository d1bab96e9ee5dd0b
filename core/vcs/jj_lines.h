#pragma once
// Reading what jj prints through the Jujutsu backend's templates: the
// working copy's summary, the change id and bookmarks of the status line,
// the bookmark list; and a path quoted for jj's revset strings.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcs/records.h"

namespace quendral::vcs {

// The path a `jj diff --summary` line names: "{old => new}" resolved to new.
std::string jj_renamed_path(std::string_view text);
// The status of a repository without ".git", from `jj diff --summary`.
WorkTreeStatus parse_jj_summary(const std::filesystem::path& root, std::string_view output);
// The status line facts of the `jj log` rows: change id, conflict, bookmarks.
void read_jj_heads(WorkTreeStatus& status, std::string_view output);
std::vector<BranchRow> parse_jj_bookmarks(std::string_view output);
// A path escaped for a double-quoted string of jj's revset language.
std::string jj_quoted_path(std::string_view path);

}  // namespace quendral::vcs
